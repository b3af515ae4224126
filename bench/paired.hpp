// A measured call and its plain peer run in turn in each iteration of a benchmark, only the
// measured one counted as the benchmark's time, so that their ratio comes from one run.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "growth.hpp"

namespace bench {

// Seconds that f() takes.
template <typename F> double seconds_of(F &&f)
{
	const auto start = std::chrono::steady_clock::now();
	f();
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The mean seconds of one measured call and of one of its peer.
struct PairedTimes {
	double measured = 0, beside = 0;
	// measured over beside, 0 when beside took none
	double ratio() const
	{
		return beside > 0 ? measured / beside : 0;
	}
};

// Runs measured() and beside() in turn once per iteration of state, only measured() counted as
// the benchmark's time: the mean seconds of one of each.
template <typename Measured, typename Beside>
PairedTimes paired_times(benchmark::State &state, Measured measured, Beside beside)
{
	PairedTimes t;
	for (auto _ : state) {
		t.measured += seconds_of(measured);
		state.PauseTiming();
		t.beside += seconds_of(beside);
		state.ResumeTiming();
	}
	if (const auto n = static_cast<double>(state.iterations()); n > 0) {
		t.measured /= n;
		t.beside /= n;
	}
	return t;
}

// The ratio of measured()'s time to beside()'s, run as paired_times does (0 when beside() took
// none).
template <typename Measured, typename Beside>
double paired_ratio(benchmark::State &state, Measured measured, Beside beside)
{
	return paired_times(state, measured, beside).ratio();
}

// paired_ratio, with the mean time of one measured() recorded as what's growth at size.
template <typename Measured, typename Beside>
double paired_growth(benchmark::State &state, const std::string &what, int size, Measured measured, Beside beside)
{
	const PairedTimes t = paired_times(state, measured, beside);
	record_growth(what, size, t.measured);
	return t.ratio();
}

// The main of a benchmark that runs where it starts: the benchmarks, then the growth of what
// they recorded. The program's exit status.
inline int main_here(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	print_growth();
	return 0;
}

} // namespace bench
