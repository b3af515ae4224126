/*
 * Fills lists until their block has to grow and checks that a push, join or intersection whose
 * allocation fails reports it and leaves the list's items as they were. Where the list itself
 * would grow, its pointer must not change either, since the caller goes on using it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testkit/alloc_fault.hpp"
#include "helpers.hpp"
#include "vexocore/error.h"
#include "vexocore/szlist.h"

namespace {

using vexo::test::core::items;

// A 512-byte list, with a filler and a removed item, whose next push of a 100-byte string must
// grow the block: every 40-byte item costs 41 string bytes and one pointer.
VLIBSZLIST *full_list(std::vector<std::string> &want)
{
	const int kPtr = static_cast<int>(sizeof(char *));
	VLIBSZLIST *pList = VLIBCSzListAlloc(0);
	VLIBCSzListInsert(&pList, 1, "f");
	// Inserting at index 1 of an empty list fills index 0 with an empty string, so two items are
	// expected.
	want = {"", "f"};
	int cbFree = 512 - static_cast<int>(sizeof(VLIBSZLIST)) - 2 - 2 * kPtr;
	for (char c = 'a'; cbFree >= 41 + kPtr; c++, cbFree -= 41 + kPtr) {
		want.push_back(std::string(40, c));
		VLIBCSzListPush(&pList, want.back().c_str());
	}
	// With 8-byte pointers an item costs 49 bytes, so the loop stops with at most 48 free. Even if
	// the removal gives back 49, the 97 bytes fall short of the 109 that a 100-byte string needs
	// with its terminator and pointer.
	VLIBCSzListRemove(pList, 2);
	want.erase(want.begin() + 2);
	return pList;
}

TEST(SzListFault, FailedGrowthLeavesTheListIntact)
{
	for (int sortType : {VLIBC_SZLIST_UNSORTED, VLIBC_SZLIST_SORT_BYTES}) {
		std::vector<std::string> want;
		VLIBSZLIST *pList = full_list(want);
		VLIBCSzListSortItems(pList, sortType);
		// Sorting may reorder the items, so the expected content is read back from the list after
		// it.
		want = items(pList);
		VLIBSZLIST *pBefore = pList;
		const std::string big(100, 'z');
		{
			testkit::alloc_fault::Scope fail(1);
			EXPECT_EQ(VLIBCSzListPush(&pList, big.c_str()), -1);
		}
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NO_MEMORY);
		EXPECT_EQ(pList, pBefore);
		EXPECT_EQ(items(pList), want);

		// The list still works: the same push now grows it.
		ASSERT_GE(VLIBCSzListPush(&pList, big.c_str()), 0);
		EXPECT_EQ(pList->nItem, static_cast<int>(want.size()) + 1);
		VLIBCSzListFree(pList);
	}
}

TEST(SzListFault, FailedCopyOfAnOwnItemLeavesTheListIntact)
{
	VLIBSZLIST *pList = VLIBCSzListAlloc(0);
	// A second 300-byte copy does not fit beside the first in a 512-byte block, so the push has to
	// grow it.
	const std::string big(300, 'q');
	VLIBCSzListPush(&pList, big.c_str());
	VLIBSZLIST *pBefore = pList;
	{
		// The first allocation saves the text, which lives in the block growth would free.
		testkit::alloc_fault::Scope fail(1);
		EXPECT_EQ(VLIBCSzListPush(&pList, VLIBCSzListGet(pList, 0)), -1);
	}
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NO_MEMORY);
	EXPECT_EQ(pList, pBefore);
	EXPECT_EQ(items(pList), std::vector<std::string>{big});
	VLIBCSzListFree(pList);
}

TEST(SzListFault, JoinAndAndReportOutOfMemory)
{
	VLIBSZLIST *pList = VLIBCSzListAlloc(0);
	for (const char *s : {"a", "b", "c"})
		VLIBCSzListPush(&pList, s);

	char *buf = static_cast<char *>(std::malloc(2));
	buf[0] = '\0';
	// "a,b,c" takes 6 bytes with its terminator, so a 2-byte buffer forces the join to allocate.
	int cb = 2;
	{
		testkit::alloc_fault::Scope fail(1);
		EXPECT_EQ(VLIBCSzListJoin(pList, ",", &buf, &cb), -1);
	}
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NO_MEMORY);
	EXPECT_EQ(cb, 2);
	std::free(buf);

	for (int n = 1; n <= 2; n++) {
		testkit::alloc_fault::Scope fail(n);
		VLIBSZLIST *pAnd = VLIBCSzListAnd(pList, pList, VLIBC_SZLIST_AND_NEW);
		// When fewer than n allocations were tried, none was made to fail, and a result list is
		// then correct.
		if (testkit::alloc_fault::calls() >= n) {
			EXPECT_EQ(pAnd, nullptr);
			EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NO_MEMORY);
		}
		VLIBCSzListFree(pAnd);
	}
	EXPECT_EQ(items(pList), (std::vector<std::string>{"a", "b", "c"}));

	VLIBSZLIST *pNew = nullptr;
	{
		testkit::alloc_fault::Scope fail(1);
		pNew = VLIBCSzListAlloc(0);
	}
	EXPECT_EQ(pNew, nullptr);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NO_MEMORY);
	VLIBCSzListFree(pList);
}

} // namespace
