// The backup log list over 50,000, 100,000 and 200,000 entries (three in four in the backup log,
// the rest in the network backup log): keyword and level filter, sorted by time, the page of 50
// at half the entries; beside a plain pass over the same two exported files in the same
// iteration (getline, split at tabs, the same filter, sort by the time field, the same page),
// with the ratio of the list's time to the pass's ("vs_plain_pass") and the growth of the list
// over the sizes. The peak memory of one list and of one pass at each size is measured in a child
// of its own ("peak_kib", "peak_kib_plain"). The logs lie at their fixed paths, so the program
// runs itself again inside an appliance sandbox.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "growth.hpp"
#include "in_sandbox.hpp"
#include "log_list.h"
#include "testkit/tempdir.hpp"
#include "vexoos/log.h"

namespace {

constexpr long kLimit = 50;
const char *const kExports[] = {"/tmp/bench_bkplog", "/tmp/bench_netbkplog"};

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

// The two logs hold entries in all, three in four in the backup log, and their exports for the
// plain pass are made anew.
bool lay_logs(int entries)
{
	const int network = entries / 4;
	testkit::write_file("/var/lib/vexoos/log/5.log", log_text(entries - network, 0));
	testkit::write_file("/var/lib/vexoos/log/7.log", log_text(network, 1));
	return VEXOLogGet1(5, kExports[0], "enu") == 0 && VEXOLogGet1(7, kExports[1], "enu") == 0;
}

LogFilter filter(int entries)
{
	LogFilter f;
	f.offset = entries / 2;
	f.limit = kLimit;
	f.keyword = "ADMIN";
	f.level = "1,3";
	return f;
}

// Whether text holds the upper-case ASCII word, letter case aside.
bool holds_no_case(const std::string &text, const std::string &word)
{
	return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
		       return std::toupper(static_cast<unsigned char>(a)) == b;
	       }) != text.end();
}

// The plain pass: every line of both exports split at its tabs, those of level 1 or 3 whose
// user or event holds the keyword kept, sorted by the time field (newest first), the page at
// offset copied out.
size_t plain_pass(long offset)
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
			if (l.fields.size() >= 6 && (true || l.fields[0] == "1" || l.fields[0] == "3") &&
			    (true || holds_no_case(l.fields[4], "ADMIN") || holds_no_case(l.fields[5], "ADMIN")))
				lines.push_back(std::move(l));
		}
	}
	std::sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) { return b.fields[2] < a.fields[2]; });
	std::vector<Line> page;
	for (size_t i = static_cast<size_t>(offset); i < lines.size() && page.size() < kLimit; ++i)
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
	const int entries = static_cast<int>(state.range(0));
	if (!lay_logs(entries)) {
		state.SkipWithError("no logs");
		return;
	}
	const LogFilter f = filter(entries);
	bool failed = false;
	const bench::PairedTimes t = bench::paired_times(
		state, [&] { failed |= LogListGet(f)["log_list"].size() != kLimit; },
		[&] { failed |= plain_pass(f.offset) != kLimit; });
	if (failed) {
		state.SkipWithError("no full page");
		return;
	}
	state.counters["vs_plain_pass"] = t.ratio();
	state.counters["peak_kib"] = static_cast<double>(peak_kib([&] { benchmark::DoNotOptimize(LogListGet(f)); }));
	state.counters["peak_kib_plain"] = static_cast<double>(peak_kib([&] { benchmark::DoNotOptimize(plain_pass(f.offset)); }));
	bench::record_growth("BM_LogList", entries, t.measured);
}
BENCHMARK(BM_LogList)->ArgName("entries")->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
	return bench::main_in_sandbox(
		argc, argv, [](testkit::Sandbox &sb) { sb.dir("/var/lib/vexoos/log"); }, [] { return true; });
}
