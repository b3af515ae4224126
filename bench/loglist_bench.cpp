// The backup log list over 200,000 entries (150,000 in the backup log, 50,000 in the network
// backup log): keyword and level filter, sorted by time, the page at offset 100,000 of 50;
// beside a plain pass over the same two exported files (getline, split at tabs, sort by the
// time field, the same page). Each benchmark reports its peak memory (one pass in a child of
// its own, "peak_kib") and the plain pass the ratio of the list's time to its own. The logs lie
// at their fixed paths, so the program runs itself again inside an appliance sandbox.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "in_sandbox.hpp"
#include "log_list.h"
#include "vexoos/log.h"

namespace {

constexpr int kBackup = 150000;
constexpr int kNetwork = 50000;
constexpr long kOffset = 100000;
constexpr long kLimit = 50;
const char *const kExports[] = {"/tmp/bench_bkplog", "/tmp/bench_netbkplog"};

double g_list_seconds = 0;

// n lines of a log: levels 1, 3, 1, 2 in turn, every user a match of the keyword but one in
// five, times seven seconds apart and interleaved between the two logs.
std::string log_text(int n, int first)
{
	std::string text;
	text.reserve(static_cast<size_t>(n) * 80);
	char line[160];
	static const int levels[] = {1, 3, 1, 2};
	for (int i = 0; i < n; ++i) {
		const std::time_t t = 1796169600 + static_cast<std::time_t>(first + i * 4) * 7;
		std::tm tm{};
		::gmtime_r(&t, &tm);
		char when[32];
		std::strftime(when, sizeof when, "%Y/%m/%d %H:%M:%S", &tm);
		std::snprintf(line, sizeof line, "%d\t%d\t%s\tvx\t%s\tBackup task Daily%d finished\n", levels[i % 4], i, when,
			      i % 5 ? "Admin" : "guest", i % 100);
		text += line;
	}
	return text;
}

void lay(testkit::Sandbox &sb)
{
	sb.file("/var/lib/vexoos/log/5.log", log_text(kBackup, 0)).file("/var/lib/vexoos/log/7.log", log_text(kNetwork, 1));
}

bool prepare()
{
	return VEXOLogGet1(5, kExports[0], "enu") == 0 && VEXOLogGet1(7, kExports[1], "enu") == 0;
}

LogFilter filter()
{
	LogFilter f;
	f.offset = kOffset;
	f.limit = kLimit;
	f.keyword = "ADMIN";
	f.level = "1,3";
	return f;
}

// The plain pass: every line of both exports split at its tabs, sorted by the time field
// (newest first), the page copied out.
size_t plain_pass()
{
	struct Line {
		std::vector<std::string> fields;
	};
	std::vector<Line> lines;
	for (const char *path : kExports) {
		std::ifstream in(path);
		std::string text;
		while (std::getline(in, text)) {
			Line l;
			size_t at = 0;
			for (size_t tab; (tab = text.find('\t', at)) != std::string::npos; at = tab + 1)
				l.fields.push_back(text.substr(at, tab - at));
			l.fields.push_back(text.substr(at));
			if (l.fields.size() >= 6)
				lines.push_back(std::move(l));
		}
	}
	std::sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) { return b.fields[2] < a.fields[2]; });
	std::vector<Line> page;
	for (size_t i = kOffset; i < lines.size() && page.size() < kLimit; ++i)
		page.push_back(lines[i]);
	return page.size();
}

// The peak resident size of one pass, in a child of its own (KiB).
long peak_kib(const std::function<void()> &pass)
{
	const pid_t pid = ::fork();
	if (pid == 0) {
		pass();
		::_exit(0);
	}
	int status = 0;
	struct rusage usage {};
	if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid)
		return -1;
	return usage.ru_maxrss;
}

void BM_LogList(benchmark::State &state)
{
	const LogFilter f = filter();
	double seconds = 0;
	for (auto _ : state) {
		const auto start = std::chrono::steady_clock::now();
		const Json::Value page = LogListGet(f);
		seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		if (page["log_list"].size() != kLimit)
			state.SkipWithError("no full page");
	}
	g_list_seconds = seconds / static_cast<double>(state.iterations());
	state.counters["peak_kib"] = static_cast<double>(peak_kib([&] { benchmark::DoNotOptimize(LogListGet(f)); }));
}
BENCHMARK(BM_LogList)->Unit(benchmark::kMillisecond);

void BM_PlainPass(benchmark::State &state)
{
	double seconds = 0;
	for (auto _ : state) {
		const auto start = std::chrono::steady_clock::now();
		if (plain_pass() != kLimit)
			state.SkipWithError("no full page");
		seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	}
	seconds /= static_cast<double>(state.iterations());
	state.counters["peak_kib"] = static_cast<double>(peak_kib([] { benchmark::DoNotOptimize(plain_pass()); }));
	if (g_list_seconds > 0)
		state.counters["list_ratio"] = g_list_seconds / seconds;
}
BENCHMARK(BM_PlainPass)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
	return bench::main_in_sandbox(argc, argv, lay, prepare);
}
