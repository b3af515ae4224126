// How a benchmark's time grows with its size: the exponent k of t ~ n^k fitted by least squares
// over the logarithms of its points (1 linear, 2 quadratic).
#pragma once

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace bench {

// Times in seconds by size; 0 with fewer than two points.
inline double growth_exponent(const std::map<int, double> &times)
{
	double sx = 0, sy = 0, sxx = 0, sxy = 0;
	int n = 0;
	for (auto &[size, t] : times) {
		if (size <= 0 || t <= 0)
			continue;
		const double x = std::log(size), y = std::log(t);
		sx += x;
		sy += y;
		sxx += x * x;
		sxy += x * y;
		n++;
	}
	const double d = n * sxx - sx * sx;
	return n < 2 || d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

// The times in seconds that a run recorded, by what was measured and its size.
inline std::map<std::string, std::map<int, double>> &growth_times()
{
	static std::map<std::string, std::map<int, double>> times;
	return times;
}

// Records that what (a benchmark's name, or a part it measures) took seconds at size: one call
// or one iteration, the same unit at every size.
inline void record_growth(const std::string &what, int size, double seconds)
{
	growth_times()[what][size] = seconds;
}

// Prints the growth of everything recorded, one line each: "<what>: growth exponent <k> over
// <n> sizes".
inline void print_growth()
{
	for (auto &[what, times] : growth_times())
		std::printf("%s: growth exponent %.2f over %zu sizes\n", what.c_str(), growth_exponent(times), times.size());
	std::fflush(stdout);
}

} // namespace bench
