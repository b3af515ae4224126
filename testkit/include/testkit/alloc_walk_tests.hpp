// The GoogleTest cases of a library's walk (testkit/alloc_walk.hpp), the same for every library:
//
//   TESTKIT_ALLOC_WALK_TESTS(SdkGuard, SDK_LIBRARY, table, lay_fixture, kError)
//
// defines SdkGuard.EveryExportedFunctionHasARow, and one case per row with a call,
// SdkGuardWalk.FailedAllocationsReturnTheNoMemoryError/<name>, which lays the fixture first.
// table is a function returning the rows; lay_fixture one that prepares what the calls use.
// The walk is full under testkit::full_sweeps(), a sample otherwise, and a sampled case says so.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testkit/alloc_walk.hpp"
#include "testkit/sweep.hpp"

namespace testkit::alloc_walk {

// The rows that have a call.
inline std::vector<Sample> walked(const std::vector<Sample> &table)
{
	std::vector<Sample> out;
	for (auto &s : table)
		if (s.call)
			out.push_back(s);
	return out;
}

// Walks the case's row and reports its problems and figures.
inline void walk_case(const Sample &sample, const ErrorState &error)
{
	const Walk walk = ::testkit::alloc_walk::walk(sample, error, full_sweeps());
	for (auto &problem : walk.problems)
		ADD_FAILURE() << problem;
	::testing::Test::RecordProperty("allocations", walk.allocations);
	::testing::Test::RecordProperty("walked", walk.walked);
	if (walk.sampled) {
		const std::string line = "sampled: " + std::to_string(walk.walked) + " of " +
					 std::to_string(walk.allocations) +
					 " allocation numbers; scripts/test.sh --full walks every one";
		std::printf("%s\n", line.c_str());
		::testing::Test::RecordProperty("sampled", line);
	}
}

} // namespace testkit::alloc_walk

#define TESTKIT_ALLOC_WALK_TESTS(Suite, library, table, lay_fixture, error) \
	TEST(Suite, EveryExportedFunctionHasARow) \
	{ \
		for (auto &problem : ::testkit::alloc_walk::coverage_problems(library, table())) \
			ADD_FAILURE() << problem; \
	} \
	class Suite##Walk : public ::testing::TestWithParam<::testkit::alloc_walk::Sample> {}; \
	TEST_P(Suite##Walk, FailedAllocationsReturnTheNoMemoryError) \
	{ \
		lay_fixture(); \
		::testkit::alloc_walk::walk_case(GetParam(), error); \
	} \
	INSTANTIATE_TEST_SUITE_P(Exported, Suite##Walk, ::testing::ValuesIn(::testkit::alloc_walk::walked(table())), \
				 [](const ::testing::TestParamInfo<::testkit::alloc_walk::Sample> &info) { \
					 return info.param.name; \
				 })
