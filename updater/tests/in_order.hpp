// Log assertions of the updater's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexo::test::updater {

// Whether want appears in got in this order (other lines may stand between).
inline ::testing::AssertionResult in_order(const std::vector<std::string> &got, const std::vector<std::string> &want)
{
	size_t i = 0;
	for (auto &g : got)
		if (i < want.size() && g == want[i])
			i++;
	if (i == want.size())
		return ::testing::AssertionSuccess();
	auto r = ::testing::AssertionFailure() << "missing \"" << want[i] << "\" in:\n";
	for (auto &g : got)
		r << "  " << g << "\n";
	return r;
}

} // namespace vexo::test::updater
