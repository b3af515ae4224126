/*
 * Fills a hash to the edge of its first size, makes growth fail, and checks that the pointer and
 * the pairs are unchanged before growth is let through. Successful growth moves the hash to a new
 * block, so callers must go on with the updated pointer.
 */
#include <gtest/gtest.h>

#include <string>

#include "testkit/alloc_fault.hpp"
#include "vexocore/error.h"
#include "vexocore/szhash.h"

namespace {

std::string key(int i)
{
	// key(5) is "k105", the stored key that the failure loop tries to overwrite, and key(24) is
	// "k124".
	return "k" + std::to_string(100 + i);
}

void expect_pairs(const VLIBSZHASH *pHash, int n)
{
	EXPECT_EQ(VLIBCSzHashPairNum(pHash), n);
	for (int i = 0; i < n; i++)
		EXPECT_EQ(VLIBCSzHashGetValue(pHash, key(i).c_str()), "v" + key(i)) << i;
}

TEST(SzHashFault, FailedGrowthLeavesTheHashIntact)
{
	VLIBSZHASH *pHash = VLIBCSzHashAlloc(0);
	for (int i = 0; i < 24; i++)
		ASSERT_GE(VLIBCSzHashSetValue(&pHash, key(i).c_str(), ("v" + key(i)).c_str()), 0);
	VLIBSZHASH *pBefore = pHash;

	// The 25th key needs more slots; so does storing a longer value.
	const std::string longValue(100, 'x');
	for (const char *szKey : {"new key", "k105"}) {
		{
			testkit::alloc_fault::Scope fail(1);
			EXPECT_EQ(VLIBCSzHashSetValue(&pHash, szKey, longValue.c_str()), -1) << szKey;
		}
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NO_MEMORY);
		EXPECT_EQ(pHash, pBefore);
		EXPECT_EQ(VLIBCSzHashGetValue(pHash, "new key"), nullptr);
		expect_pairs(pHash, 24);
	}

	// A shorter value needs no allocation.
	{
		testkit::alloc_fault::Scope fail(1);
		// This stores the value that "k100" already has, so the check of all pairs further down
		// still holds.
		EXPECT_GE(VLIBCSzHashSetValue(&pHash, "k100", "vk100"), 0);
	}
	ASSERT_GE(VLIBCSzHashSetValue(&pHash, key(24).c_str(), ("v" + key(24)).c_str()), 0);
	EXPECT_NE(pHash, pBefore);
	expect_pairs(pHash, 25);
	VLIBCSzHashFree(pHash);

	testkit::alloc_fault::Scope fail(1);
	EXPECT_EQ(VLIBCSzHashAlloc(0), nullptr);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NO_MEMORY);
}

} // namespace
