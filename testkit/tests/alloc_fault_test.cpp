/*
 * Arms a countdown that makes one chosen allocation fail, then checks how each way of allocating
 * reports it: malloc by null and ENOMEM, throwing new by bad_alloc, nothrow new by null. Each
 * Scope sits in its own block, so that its count starts afresh.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "testkit/alloc_fault.hpp"

namespace {

namespace af = testkit::alloc_fault;

// Opaque to the optimiser, so that a new/delete pair is not elided.
void *volatile g_sink;

TEST(AllocFault, TheNthAllocationOfAnyKindFails)
{
	{
		af::Scope fail(2);
		void *first = std::malloc(16);
		EXPECT_NE(first, nullptr);
		errno = 0;
		EXPECT_EQ(std::malloc(16), nullptr);
		EXPECT_EQ(errno, ENOMEM);
		EXPECT_TRUE(af::fired());
		void *after = std::malloc(16); // only the armed one fails
		EXPECT_NE(after, nullptr);
		EXPECT_EQ(af::calls(), 3);
		std::free(first);
		std::free(after);
	}
	{
		af::Scope fail(1);
		EXPECT_THROW(g_sink = new int(1), std::bad_alloc);
	}
	{
		af::Scope fail(1);
		EXPECT_THROW(g_sink = new char[64], std::bad_alloc);
	}
	{
		af::Scope fail(1);
		EXPECT_EQ(new (std::nothrow) int[4], nullptr);
	}
	// Alignment 64 is above what plain new guarantees, so this type goes through the aligned
	// operator new.
	struct alignas(64) Wide {
		char bytes[64];
	};
	{
		af::Scope fail(1);
		EXPECT_THROW(g_sink = new Wide, std::bad_alloc);
	}
	auto wide = std::make_unique<Wide>();
	EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide.get()) % 64, 0u);
}

TEST(AllocFault, DisarmedNothingFailsAndLibraryTypesCount)
{
	af::fail_nth(0);
	std::vector<std::string> many(100, std::string(40, 'x'));
	EXPECT_FALSE(af::fired());
	EXPECT_GT(af::calls(), 100);

	// The source string is built before arming, which leaves the copy's buffer as allocation 1.
	const std::string text(40, 'y');
	af::Scope fail(1);
	EXPECT_THROW(std::string copy(text), std::bad_alloc);
}

} // namespace
