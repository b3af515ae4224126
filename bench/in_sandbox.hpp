// Benchmarks that read or write the system's fixed paths run themselves again inside an
// appliance sandbox: the first start lays the fixtures and runs the same program there with
// "--inside" before the benchmark's own arguments.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "testkit/sandbox.hpp"

namespace bench {

// lay(sandbox) lays the fixtures; prepare() runs inside before the benchmarks and returns false
// when they cannot run. The program's exit status.
template <typename Lay, typename Prepare> int main_in_sandbox(int argc, char **argv, Lay lay, Prepare prepare)
{
	if (argc < 2 || std::string(argv[1]) != "--inside") {
		testkit::Sandbox sb;
		lay(sb);
		char self[4096];
		ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
		if (len < 0)
			return 1;
		std::vector<std::string> args = {std::string(self, static_cast<size_t>(len)), "--inside"};
		for (int i = 1; i < argc; i++)
			args.emplace_back(argv[i]);
		auto r = sb.run(args);
		std::fputs(r.out.c_str(), stdout);
		std::fputs(r.err.c_str(), stderr);
		return r.status;
	}
	argv[1] = argv[0];
	argc--;
	argv++;
	benchmark::Initialize(&argc, argv);
	if (!prepare())
		return 1;
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}

} // namespace bench
