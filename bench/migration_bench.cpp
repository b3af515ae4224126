// The settings migrations of a normal upgrade from an old build: the whole main table run for
// "all" from build 2100 over an appliance of an old release at three sizes (250, 500 and 1,000
// shares, five users and a hundred records of the six record logs for each share), against
// copying the same files (the settings tree, the logs and the databases) to another folder, in
// the same run, with the growth over the sizes printed; at the largest size each row alone, as
// a one-row table; and the recycle bin row, which walks the shares, alone at every size, beside
// rewriting smb.conf whole once per share with plain stdio in the same iteration, with the
// ratio and the growth of both. Every iteration starts from a fresh copy of the appliance, made
// untimed: the copy also brings back the preload list that the profile reset removes. The steps
// work on the system's fixed paths, so the program runs itself again inside the appliance's
// sandbox.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "growth.hpp"
#include "in_sandbox.hpp"
#include "migration.h"
#include "migrations/tables.h"
#include "old_release.hpp"
#include "testkit/run.hpp"

namespace {

constexpr int kFromBuild = 2100;
// Where the appliance's settings, logs and databases live; the pristine copy and the baseline's
// target stand beside them.
const std::vector<std::string> kTrees = {"/etc", "/usr/vexo", "/usr/local/etc", "/var", "/root", "/volume1", "/tmp"};
const char kPristine[] = "/.pristine";
const char kBaseline[] = "/.baseline";
// The row that turns the recycle bin on share by share, timed alone at every size.
constexpr int kRecycleRowNumber = 14;
const char kRecycleRow[] = "recycle bin row alone, best: ";
const char kRecycleFloor[] = "one synced rewrite of smb.conf per share, best: ";

bool run(const std::vector<std::string> &argv)
{
	const testkit::RunResult r = testkit::run_program(argv);
	if (r.status != 0)
		std::fprintf(stderr, "%s failed (%d): %s\n", argv[0].c_str(), r.status, r.err.c_str());
	return r.status == 0;
}

// The mount points of this process's root (the sandbox binds the source and build trees at
// their own paths, which lie under /tmp for a checkout there, and its scratch space).
std::vector<std::string> mount_points()
{
	std::vector<std::string> out;
	std::ifstream in("/proc/self/mountinfo");
	for (std::string line; std::getline(in, line);) {
		std::istringstream fields(line);
		std::string id, parent, dev, root, at;
		fields >> id >> parent >> dev >> root >> at;
		std::string path; // octal escapes ("\040") undone
		for (std::size_t i = 0; i < at.size(); i++) {
			if (at[i] == '\\' && i + 3 < at.size()) {
				path += static_cast<char>(std::stoi(at.substr(i + 1, 3), nullptr, 8));
				i += 3;
			} else {
				path += at[i];
			}
		}
		out.push_back(path);
	}
	return out;
}

// The parts of a tree that the appliance's files are: the tree itself, or, where mount points
// lie below it, each entry beside them (the mount points and the folders leading to them are
// no part of the appliance). Paths relative to the root.
std::vector<std::string> appliance_parts(const std::string &tree)
{
	static const std::vector<std::string> mounts = mount_points();
	auto below = [&](const std::string &dir) {
		for (auto &m : mounts)
			if (m.size() > dir.size() && m.compare(0, dir.size(), dir) == 0 && m[dir.size()] == '/')
				return true;
		return false;
	};
	if (!below(tree))
		return {tree};
	std::vector<std::string> out;
	std::error_code ec;
	for (auto &e : std::filesystem::directory_iterator(tree, ec)) {
		const std::string path = e.path().string();
		if (std::find(mounts.begin(), mounts.end(), path) != mounts.end())
			continue;
		if (below(path)) {
			auto inner = appliance_parts(path);
			out.insert(out.end(), inner.begin(), inner.end());
		} else {
			out.push_back(path);
		}
	}
	return out;
}

// Removes each tree under a root ("" for "/"). A tree that is a mount point in the sandbox stays
// one: only what it holds goes.
void remove_trees(const std::string &root)
{
	for (auto &t : kTrees)
		for (auto &part : root.empty() ? appliance_parts(t) : std::vector<std::string>{t})
			testkit::run_program({"rm", "-rf", root + part});
}

// Copies each tree from one root to another, into what the target holds.
bool copy_trees(const std::string &from, const std::string &to)
{
	for (auto &t : kTrees) {
		if (!run({"mkdir", "-p", to + t}))
			return false;
		if (!from.empty()) {
			if (!run({"cp", "-a", from + t + "/.", to + t}))
				return false;
			continue;
		}
		for (auto &part : appliance_parts(t)) {
			const std::string target = to + part;
			const bool whole = part == t;
			if (!run({"mkdir", "-p", whole ? target : target.substr(0, target.rfind('/'))}) ||
			    !run({"cp", "-a", whole ? part + "/." : part, whole ? target : target.substr(0, target.rfind('/'))}))
				return false;
		}
	}
	return true;
}

bool fresh_copy()
{
	remove_trees("");
	return copy_trees(kPristine, "");
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best times in seconds: of the whole table, of the baseline copy, of each row alone, of the
// rewrites of smb.conf beside the recycle bin row.
double g_all = 0, g_copy = 0, g_floor = 0;
std::map<int, double> g_rows;

void keep_best(double &best, double s)
{
	best = best > 0 ? std::min(best, s) : s;
}

// Each iteration copies the files to the baseline's folder and runs the whole table on a fresh
// copy; the reported time is the table's, the counters give the copy's and the ratio of the
// best times.
void BM_AllFromOldBuild(benchmark::State &state)
{
	double copyTotal = 0;
	for (auto _ : state) {
		state.PauseTiming();
		if (!fresh_copy()) {
			state.SkipWithError("no fresh copy");
			break;
		}
		remove_trees(kBaseline);
		auto start = std::chrono::steady_clock::now();
		if (!copy_trees(kPristine, kBaseline)) {
			state.SkipWithError("the baseline copy failed");
			break;
		}
		const double copy = seconds_since(start);
		state.ResumeTiming();
		start = std::chrono::steady_clock::now();
		UPDTConfigUpdateRun(kFromBuild, CONFIG_UPDATE_ALL, kConfigUpdateTable);
		const double all = seconds_since(start);
		state.SetIterationTime(all);
		copyTotal += copy;
		keep_best(g_all, all);
		keep_best(g_copy, copy);
	}
	state.counters["copy_ms"] = state.iterations() ? 1000 * copyTotal / static_cast<double>(state.iterations()) : 0;
	state.counters["best_ratio"] = g_copy > 0 ? g_all / g_copy : 0;
}
BENCHMARK(BM_AllFromOldBuild)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The share sections of smb.conf (every section but the reserved ones).
int share_sections(const std::string &conf)
{
	int n = 0;
	std::istringstream in(conf);
	for (std::string line; std::getline(in, line);) {
		if (line.empty() || line[0] != '[')
			continue;
		std::string name = line.substr(1, line.find(']') - 1);
		std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
		n += name != "global" && name != "homes" && name != "printers";
	}
	return n;
}

// What the recycle bin row cannot do with less, since turning one share's recycle bin on
// regenerates the whole smb.conf: the file as the fresh copy holds it written whole once per
// share, each time to a temporary file that is synced and renamed over it, with plain stdio.
// Whether every rewrite succeeded.
bool rewrite_once_per_share(const std::string &conf, int shares)
{
	bool ok = true;
	for (int i = 0; i < shares && ok; i++)
		ok = bench::synced_rewrite(conf, "/usr/vexo/etc/smb.conf.floor", "/usr/vexo/etc/smb.conf");
	return ok;
}

// One row of the main table alone (the argument is its number), on a fresh copy; the recycle bin
// row beside its rewrites of smb.conf, after it in the same iteration.
void BM_Row(benchmark::State &state)
{
	const int row = static_cast<int>(state.range(0));
	const CONFIG_UPDATE_ENTRY one[] = {kConfigUpdateTable[row - 1], {0, nullptr, CONFIG_UPDATE_ALL}};
	const bool recycle = row == kRecycleRowNumber;
	double rowTotal = 0, floorTotal = 0;
	int shares = 0;
	for (auto _ : state) {
		state.PauseTiming();
		if (!fresh_copy()) {
			state.SkipWithError("no fresh copy");
			break;
		}
		std::string conf;
		if (recycle) {
			std::ifstream in("/usr/vexo/etc/smb.conf");
			conf.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
			shares = share_sections(conf);
		}
		state.ResumeTiming();
		auto start = std::chrono::steady_clock::now();
		UPDTConfigUpdateRun(kFromBuild, CONFIG_UPDATE_ALL, one);
		const double s = seconds_since(start);
		state.SetIterationTime(s);
		keep_best(g_rows[row], s);
		if (!recycle)
			continue;
		state.PauseTiming();
		start = std::chrono::steady_clock::now();
		const bool ok = rewrite_once_per_share(conf, shares);
		const double floor = seconds_since(start);
		state.ResumeTiming();
		if (!ok) {
			state.SkipWithError("a rewrite failed");
			break;
		}
		rowTotal += s;
		floorTotal += floor;
		keep_best(g_floor, floor);
	}
	if (recycle) {
		state.counters["ratio"] = floorTotal > 0 ? rowTotal / floorTotal : 0;
		state.counters["rewrites"] = shares;
	}
}
BENCHMARK(BM_Row)->DenseRange(1, 102)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// Inside: the appliance as laid becomes the pristine copy.
bool prepare()
{
	if (!copy_trees("", kPristine))
		return false;
	size_t rows = 0;
	while (kConfigUpdateTable[rows].step)
		rows++;
	if (rows != 102) {
		std::fprintf(stderr, "the main table holds %zu rows\n", rows);
		return false;
	}
	return true;
}

// Printed inside, where the times were taken.
void report()
{
	if (g_all > 0 && g_copy > 0)
		std::printf("all from build %d / copy of the same files, best of each: %.2f (%.3f s against %.3f s)\n",
			    kFromBuild, g_all / g_copy, g_all, g_copy);
	std::vector<std::pair<double, int>> slowest;
	for (auto &[row, s] : g_rows)
		slowest.emplace_back(s, row);
	std::sort(slowest.rbegin(), slowest.rend());
	for (size_t i = 0; i < slowest.size() && i < 10; i++)
		std::printf("slowest row %zu: row %d (build %d), %.3f s\n", i + 1, slowest[i].second,
			    kConfigUpdateTable[slowest[i].second - 1].buildnumber, slowest[i].first);
	if (g_rows.count(kRecycleRowNumber))
		std::printf("%s%.3f s\n", kRecycleRow, g_rows[kRecycleRowNumber]);
	if (g_floor > 0)
		std::printf("%s%.3f s\n", kRecycleFloor, g_floor);
	if (g_floor > 0 && g_rows.count(kRecycleRowNumber))
		std::printf("recycle bin row / its rewrites of smb.conf: %.2f\n", g_rows[kRecycleRowNumber] / g_floor);
}

} // namespace

// The whole table's best time at each size of the appliance, read from what the runs inside
// printed; the growth over the sizes.
int main(int argc, char **argv)
{
	if (!bench::inside(argc, argv)) {
		int rc = 0;
		for (const int shares : {250, 500, 1000}) {
			vexo::test::updater::OldRelease appliance(
				{.shares = shares, .users = 5 * shares, .records = 100 * shares});
			appliance.lay();
			std::printf("appliance of %d shares, %d users, %d log records\n", shares, 5 * shares, 100 * shares);
			std::fflush(stdout);
			std::string out;
			// The rows one by one only at the full size; the recycle bin row, which walks the
			// shares, at every size.
			const std::vector<std::string> extra =
				shares < 1000 ? std::vector<std::string>{"--benchmark_filter=BM_AllFromOldBuild|BM_Row/14/"}
					      : std::vector<std::string>{};
			rc |= bench::rerun_inside(appliance.sb, argc, argv, extra, &out);
			const std::size_t at = out.find(" s against ");
			const std::size_t open = out.rfind('(', at);
			if (at != std::string::npos && open != std::string::npos)
				bench::record_growth("all from build " + std::to_string(kFromBuild), shares,
						     std::stod(out.substr(open + 1, at - open - 1)));
			const std::size_t row = out.find(kRecycleRow);
			if (row != std::string::npos)
				bench::record_growth("row " + std::to_string(kRecycleRowNumber) + " alone", shares,
						     std::stod(out.substr(row + std::strlen(kRecycleRow))));
			const std::size_t rewrites = out.find(kRecycleFloor);
			if (rewrites != std::string::npos)
				bench::record_growth("its rewrites of smb.conf", shares,
						     std::stod(out.substr(rewrites + std::strlen(kRecycleFloor))));
		}
		bench::print_growth();
		return rc;
	}
	const int rc = bench::run_benchmarks(argc, argv, prepare);
	report();
	return rc;
}
