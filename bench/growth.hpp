// How a benchmark's time grows with its size: the exponent k of t ~ n^k fitted by least squares
// over the logarithms of its points (1 linear, 2 quadratic).
#pragma once

#include <cmath>
#include <map>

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

} // namespace bench
