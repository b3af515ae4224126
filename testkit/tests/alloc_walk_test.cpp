#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "testkit/alloc_walk.hpp"

namespace {

namespace aw = testkit::alloc_walk;

constexpr int kNoMemory = 0x0100;
constexpr int kOther = 0x0200;
int g_error;
// Opaque to the optimiser, so that a new/delete pair is not elided.
char *volatile g_sink;

const aw::ErrorState kError{[] { return g_error; }, [] { g_error = 0; }, kNoMemory};

// A call that makes `allocations` allocations, one after another, and returns its failure value
// when one fails. It reports the wrong error when allocation `wrong` fails and lets the
// exception out when allocation `escape` does (0: never).
aw::Sample counted(int allocations, int wrong, int escape)
{
	return {"Counted", [=] {
			for (int i = 1; i <= allocations; i++) {
				try {
					g_sink = new char[16];
					delete[] g_sink;
				} catch (const std::bad_alloc &) {
					if (i == escape)
						throw;
					g_error = i == wrong ? kOther : kNoMemory;
					return true;
				}
			}
			return false;
		}};
}

TEST(AllocWalk, SampledNumbersKeepTheHeadAStrideAndTheLast)
{
	const int most = aw::kSampledHead + aw::kSampledSpread + 1;
	for (int allocations : {0, 1, 31, 32, 33, most - 1, most, most + 1, 500, 20000}) {
		SCOPED_TRACE(allocations);
		std::vector<int> every(static_cast<size_t>(allocations));
		for (int n = 1; n <= allocations; n++)
			every[static_cast<size_t>(n - 1)] = n;
		EXPECT_EQ(aw::allocation_numbers(allocations, true), every);

		const std::vector<int> sample = aw::allocation_numbers(allocations, false);
		if (allocations <= most) {
			EXPECT_EQ(sample, every);
			continue;
		}
		ASSERT_LE(static_cast<int>(sample.size()), most);
		EXPECT_TRUE(std::is_sorted(sample.begin(), sample.end()));
		EXPECT_EQ(std::set<int>(sample.begin(), sample.end()).size(), sample.size());
		EXPECT_EQ(std::vector<int>(sample.begin(), sample.begin() + aw::kSampledHead),
			  std::vector<int>(every.begin(), every.begin() + aw::kSampledHead));
		EXPECT_EQ(sample.back(), allocations);
		// Between head and last one stride, a prime, which reaches within a stride of the end.
		const int stride = sample[aw::kSampledHead] - aw::kSampledHead;
		for (int d = 2; d * d <= stride; d++)
			EXPECT_NE(stride % d, 0) << stride;
		for (size_t i = aw::kSampledHead + 1; i + 1 < sample.size(); i++)
			EXPECT_EQ(sample[i] - sample[i - 1], stride);
		EXPECT_GT(sample[sample.size() - 2] + stride, allocations - 1);
	}
}

TEST(AllocWalk, AFullWalkFindsEveryWrongErrorAndEndsAtAnEscape)
{
	const aw::Walk walk = aw::walk(counted(60, 37, 50), kError, true);
	EXPECT_EQ(walk.allocations, 60);
	EXPECT_EQ(walk.walked, 50);
	EXPECT_FALSE(walk.sampled);
	ASSERT_EQ(walk.problems.size(), 2u);
	EXPECT_EQ(walk.problems[0], "Counted with allocation 37 failing: returned its failure value with error 0x0200");
	EXPECT_EQ(walk.problems[1], "Counted with allocation 50 failing: let an exception out: std::bad_alloc");

	const aw::Walk clean = aw::walk(counted(40, 0, 0), kError, true);
	EXPECT_EQ(clean.allocations, 40);
	EXPECT_EQ(clean.walked, 41); // and one past the count, which no longer reaches its allocation
	EXPECT_TRUE(clean.problems.empty());
}

TEST(AllocWalk, ASampledWalkFailsItsHeadAndLastAndSaysItIsASample)
{
	const aw::Walk walk = aw::walk(counted(150, 5, 150), kError, false);
	EXPECT_EQ(walk.allocations, 150);
	EXPECT_EQ(walk.walked, static_cast<int>(aw::allocation_numbers(150, false).size()));
	EXPECT_TRUE(walk.sampled);
	ASSERT_EQ(walk.problems.size(), 2u);
	EXPECT_EQ(walk.problems[0], "Counted with allocation 5 failing: returned its failure value with error 0x0200");
	EXPECT_EQ(walk.problems[1], "Counted with allocation 150 failing: let an exception out: std::bad_alloc");

	const aw::Walk small = aw::walk(counted(20, 0, 0), kError, false);
	EXPECT_EQ(small.walked, 20);
	EXPECT_FALSE(small.sampled);
	EXPECT_TRUE(small.problems.empty());
}

TEST(AllocWalk, ACallThatDiesUnfailedIsReportedAsSuch)
{
	const aw::Walk walk = aw::walk({"Dies", [] {
						std::abort();
						return false;
					}},
				       kError, false);
	EXPECT_EQ(walk.walked, 0);
	ASSERT_EQ(walk.problems.size(), 1u);
	EXPECT_EQ(walk.problems[0].rfind("Dies with no allocation failing: died of signal 6", 0), 0u) << walk.problems[0];
}

} // namespace
