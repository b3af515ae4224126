// Benchmarks that read or write the system's fixed paths run themselves again inside an
// appliance sandbox: the first start lays the fixtures and runs the same program there with
// "--inside" before the benchmark's own arguments.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "paired.hpp"
#include "testkit/sandbox.hpp"

namespace bench {

// Runs this program again inside sb with "--inside" before the benchmark's own arguments and
// then extra, passing its output on (and into *out when given); its exit status.
inline int rerun_inside(testkit::Sandbox &sb, int argc, char **argv, const std::vector<std::string> &extra = {},
			std::string *out = nullptr)
{
	char self[4096];
	ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
	if (len < 0)
		return 1;
	std::vector<std::string> args = {std::string(self, static_cast<size_t>(len)), "--inside"};
	for (int i = 1; i < argc; i++)
		args.emplace_back(argv[i]);
	args.insert(args.end(), extra.begin(), extra.end());
	// VEXO_BENCH_WRAP runs the inside program under a profiler or tracer (its words before the
	// program's, split at spaces), with the host folder VEXO_BENCH_OUT at /profile for its output:
	//   VEXO_BENCH_OUT=/tmp/p VEXO_BENCH_WRAP="perf record -g -o /profile/perf.data" bench_x
	if (const char *wrap = std::getenv("VEXO_BENCH_WRAP")) {
		std::vector<std::string> words;
		std::istringstream in(wrap);
		for (std::string w; in >> w;)
			words.push_back(w);
		args.insert(args.begin(), words.begin(), words.end());
		if (const char *out = std::getenv("VEXO_BENCH_OUT"))
			sb.share(out, "/profile");
	}
	auto r = sb.run(args);
	std::fputs(r.out.c_str(), stdout);
	std::fputs(r.err.c_str(), stderr);
	if (out)
		*out = r.out;
	return r.status;
}

// Inside the sandbox: the benchmarks after prepare(), which returns false when they cannot run,
// then the growth of what they recorded.
template <typename Prepare> int run_benchmarks(int argc, char **argv, Prepare prepare)
{
	argv[1] = argv[0];
	argc--;
	argv++;
	benchmark::Initialize(&argc, argv);
	if (!prepare())
		return 1;
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	print_growth();
	return 0;
}

// The plain peer of a file rewritten whole for safety: text written with stdio to tmp, flushed,
// synced once with fsync, and renamed over target. Whether every step succeeded.
inline bool synced_rewrite(const std::string &text, const char *tmp, const char *target)
{
	FILE *fp = std::fopen(tmp, "we");
	if (!fp)
		return false;
	const bool ok = std::fwrite(text.data(), 1, text.size(), fp) == text.size() && std::fflush(fp) == 0 &&
			::fsync(::fileno(fp)) == 0;
	return std::fclose(fp) == 0 && ok && std::rename(tmp, target) == 0;
}

inline bool inside(int argc, char **argv)
{
	return argc >= 2 && std::string(argv[1]) == "--inside";
}

// lay(sandbox) lays the fixtures; prepare() runs inside before the benchmarks and returns false
// when they cannot run. The program's exit status.
template <typename Lay, typename Prepare> int main_in_sandbox(int argc, char **argv, Lay lay, Prepare prepare)
{
	if (!inside(argc, argv)) {
		testkit::Sandbox sb;
		lay(sb);
		return rerun_inside(sb, argc, argv);
	}
	return run_benchmarks(argc, argv, prepare);
}

} // namespace bench
