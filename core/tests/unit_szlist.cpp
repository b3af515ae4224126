/*
 * Exercises a string list that keeps its header, item pointers and strings in one block. A list is
 * unsorted, in byte order or in caseless order, and that kind decides where a push lands and which
 * search is allowed. Functions that can grow the list take the address of its pointer and may
 * replace the block; removing and sorting work on the block as it is. Inserting beyond the end
 * creates fillers, which read as empty strings but are skipped by searches and dropped by sorting.
 * Many tests keep a plain vector beside the list and compare the two.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "helpers.hpp"
#include "vexocore/error.h"
#include "vexocore/szlist.h"
#include "vexocore/unicode.h"

namespace vexo::test::core {

namespace {

// Owns a list for one test; the functions that grow it take &ptr.
struct List {
	VLIBSZLIST *ptr;
	// Marking the list while it is still empty makes later pushes insert in order.
	explicit List(int cb = 0, int sortType = VLIBC_SZLIST_UNSORTED) : ptr(VLIBCSzListAlloc(cb))
	{
		VLIBCSzListSortItems(ptr, sortType);
	}
	// Here the items are pushed in the given order first and sorted in one go afterwards.
	List(std::initializer_list<const char *> items, int sortType = VLIBC_SZLIST_UNSORTED) : List(0)
	{
		for (const char *s : items)
			VLIBCSzListPush(&ptr, s);
		VLIBCSzListSortItems(ptr, sortType);
	}
	~List() { VLIBCSzListFree(ptr); }
	// The destructor frees the block, so a copy would free it a second time.
	List(const List &) = delete;
	List &operator=(const List &) = delete;
};

TEST(SzList, FreshListHoldsItsSizeAndGrowsOnlyOnAShortfall)
{
	for (int cbSize : {0, 100, 512, 4096}) {
		List l(cbSize);
		// Each seven-letter item costs its eight string bytes and one pointer.
		const int cbTotal = std::max(cbSize, 512);
		// Requests below 512 bytes are raised to 512. What remains after the last fitting item is
		// less than the cost of one, so the longer "one more" must replace the block.
		const int nFit = (cbTotal - static_cast<int>(sizeof(VLIBSZLIST))) / (8 + static_cast<int>(sizeof(char *)));
		Items want;
		VLIBSZLIST *pFirst = l.ptr;
		for (int i = 0; i < nFit; i++) {
			// Starting at 100 keeps the number at three digits and the text at seven letters for
			// all the sizes tried.
			want.push_back("item" + std::to_string(100 + i));
			ASSERT_EQ(VLIBCSzListPush(&l.ptr, want.back().c_str()), i);
		}
		EXPECT_EQ(l.ptr, pFirst) << cbSize;
		want.push_back("one more");
		ASSERT_EQ(VLIBCSzListPush(&l.ptr, want.back().c_str()), nFit);
		EXPECT_NE(l.ptr, pFirst) << cbSize;
		EXPECT_EQ(items(l.ptr), want);
	}
}

TEST(SzList, GrowthKeepsItemsFillersAndOrderAfterRemovals)
{
	List l;
	// Index 2 in an empty list creates two fillers in front of "gap".
	ASSERT_EQ(VLIBCSzListInsert(&l.ptr, 2, "gap"), 2);
	Items want = {"", "", "gap"};
	for (int i = 0; i < 2000; i++) {
		std::string s(static_cast<size_t>(i % 37), static_cast<char>('a' + i % 26));
		ASSERT_GE(VLIBCSzListPush(&l.ptr, s.c_str()), 0);
		want.push_back(s);
		if (i % 3 == 0) {
			// The removed text is compared before the vector drops its own copy. Index 3 is the
			// first item behind "gap", so the fillers stay in place through the removals and
			// growth.
			EXPECT_EQ(VLIBCSzListRemove(l.ptr, 3), want[3]);
			want.erase(want.begin() + 3);
		}
	}
	EXPECT_EQ(items(l.ptr), want);
}

TEST(SzList, InsertPlacesItemsAndFillsGapsBeyondTheEnd)
{
	List l;
	// Five fillers go in front. The later inserts move them along like ordinary items, which is
	// why the last push gets index 8.
	EXPECT_EQ(VLIBCSzListInsert(&l.ptr, 5, "x"), 5);
	EXPECT_EQ(items(l.ptr), (Items{"", "", "", "", "", "x"}));
	EXPECT_EQ(VLIBCSzListInsert(&l.ptr, 1, "y"), 1);
	EXPECT_EQ(VLIBCSzListUnshift(&l.ptr, "first"), 0);
	EXPECT_EQ(VLIBCSzListPush(&l.ptr, "last"), 8);
	EXPECT_EQ(items(l.ptr), (Items{"first", "", "y", "", "", "", "", "x", "last"}));

	// Sorting drops the fillers.
	VLIBCSzListSortItems(l.ptr, VLIBC_SZLIST_SORT_BYTES);
	EXPECT_EQ(items(l.ptr), (Items{"first", "last", "x", "y"}));
}

TEST(SzList, PushedEmptyStringsAreItemsNotFillers)
{
	// The first string stored ends on the shared empty byte; an empty one must not become a filler.
	List l;
	ASSERT_EQ(VLIBCSzListPush(&l.ptr, ""), 0);
	ASSERT_EQ(VLIBCSzListPush(&l.ptr, "b"), 1);
	// Slots 2 and 3 become fillers beside the real empty string at 0. The search and the sort
	// below must tell them apart.
	ASSERT_EQ(VLIBCSzListInsert(&l.ptr, 4, "a"), 4);
	EXPECT_EQ(VLIBCSzListFind(l.ptr, ""), 0);
	VLIBSZLIST *pGrown = VLIBCSzListExpand(l.ptr);
	ASSERT_NE(pGrown, nullptr);
	// Expanding returns the new block, and the old pointer must not be used after it.
	l.ptr = pGrown;
	EXPECT_EQ(VLIBCSzListFind(l.ptr, ""), 0);
	VLIBCSzListSortItems(l.ptr, VLIBC_SZLIST_SORT_BYTES);
	EXPECT_EQ(items(l.ptr), (Items{"", "a", "b"}));
}

TEST(SzList, PushOfOwnItemSurvivesGrowth)
{
	List l;
	std::string big(300, 'q');
	VLIBCSzListPush(&l.ptr, big.c_str());
	VLIBSZLIST *pBefore = l.ptr;
	// The pushed text lives in the block that growth replaces.
	ASSERT_EQ(VLIBCSzListPush(&l.ptr, VLIBCSzListGet(l.ptr, 0)), 1);
	EXPECT_NE(l.ptr, pBefore);
	EXPECT_EQ(items(l.ptr), (Items{big, big}));
}

TEST(SzList, RejectsBadArgumentsAndImpossibleSizes)
{
	List l({"a"});
	VLIBSZLIST *pNull = nullptr;
	struct Case {
		VLIBSZLIST **pp;
		int index;
		const char *sz;
		int code;
	} cases[] = {
		{nullptr, 0, "x", VLIBC_ERR_BAD_PARAM},
		{&pNull, 0, "x", VLIBC_ERR_BAD_PARAM},
		{&l.ptr, 0, nullptr, VLIBC_ERR_BAD_PARAM},
		{&l.ptr, -1, "x", VLIBC_ERR_BAD_PARAM},
		{&l.ptr, INT_MAX, "x", VLIBC_ERR_NO_MEMORY},
	};
	for (const Case &c : cases) {
		VLIBCErrSet(0);
		EXPECT_EQ(VLIBCSzListInsert(c.pp, c.index, c.sz), -1);
		EXPECT_EQ(VLIBCErrGet(), c.code);
	}
	// None of the refused inserts changed the list.
	EXPECT_EQ(items(l.ptr), (Items{"a"}));

	EXPECT_EQ(VLIBCSzListGet(l.ptr, 1), nullptr);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(VLIBCSzListGet(nullptr, 0), nullptr);
	EXPECT_EQ(VLIBCSzListExpand(nullptr), nullptr);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	VLIBCSzListFree(nullptr);
	VLIBCSzListRemoveAll(nullptr);
	VLIBCSzListSortItems(nullptr, 1);
}

TEST(SzList, RemoveShiftPopAndRemoveAll)
{
	List l({"x", "y", "z"});
	// The returned text can still be read although its item has left the list.
	EXPECT_STREQ(VLIBCSzListRemove(l.ptr, 0), "x");
	EXPECT_EQ(items(l.ptr), (Items{"y", "z"}));
	EXPECT_STREQ(VLIBCSzListPop(l.ptr), "z");
	EXPECT_STREQ(VLIBCSzListShift(l.ptr), "y");
	EXPECT_EQ(l.ptr->nItem, 0);
	VLIBCErrSet(0);
	EXPECT_EQ(VLIBCSzListPop(l.ptr), nullptr);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(VLIBCSzListRemove(l.ptr, 0), nullptr);
	EXPECT_EQ(VLIBCSzListShift(nullptr), nullptr);

	// RemoveAll keeps the sort kind, and the whole block is free again.
	List s({"b", "a"}, VLIBC_SZLIST_SORT_BYTES);
	VLIBSZLIST *pBlock = s.ptr;
	VLIBCSzListRemoveAll(s.ptr);
	EXPECT_EQ(s.ptr->nItem, 0);
	for (const char *w : {"d", "c", "e"})
		VLIBCSzListPush(&s.ptr, w);
	EXPECT_EQ(items(s.ptr), (Items{"c", "d", "e"}));
	// The three pushes fit in the emptied block, and they were put in order without sorting again.
	EXPECT_EQ(s.ptr, pBlock);
}

TEST(SzList, FindPerSortKind)
{
	List unsorted;
	VLIBCSzListInsert(&unsorted.ptr, 2, "b");
	VLIBCSzListPush(&unsorted.ptr, "B");
	EXPECT_EQ(VLIBCSzListFind(unsorted.ptr, "b"), 2);
	EXPECT_EQ(VLIBCSzListFind(unsorted.ptr, ""), -1); // fillers are skipped
	// Both "b" at 2 and "B" at 3 match; an unsorted search returns the first.
	EXPECT_EQ(VLIBCSzListCaseFind(unsorted.ptr, "B"), 2);
	EXPECT_EQ(VLIBCSzListCaseFind(unsorted.ptr, "c"), -1);

	List bytes({"pear", "apple", "fig"}, VLIBC_SZLIST_SORT_BYTES);
	EXPECT_EQ(VLIBCSzListFind(bytes.ptr, "pear"), 2);
	EXPECT_EQ(VLIBCSzListFind(bytes.ptr, "Pear"), -1);
	VLIBCErrSet(0);
	// A search needs the order it relies on: a caseless search of a byte-order list is refused,
	// and so is the reverse below. An unsorted list takes both.
	EXPECT_EQ(VLIBCSzListCaseFind(bytes.ptr, "pear"), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);

	List caseless({"b", "A", "c"}, VLIBC_SZLIST_SORT_CASELESS);
	EXPECT_EQ(VLIBCSzListCaseFind(caseless.ptr, "B"), 1);
	// The byte 0xff cannot occur in UTF-8, so this text is not found.
	EXPECT_EQ(VLIBCSzListCaseFind(caseless.ptr, "bad\xff"), -1);
	VLIBCErrSet(0);
	EXPECT_EQ(VLIBCSzListFind(caseless.ptr, "b"), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);

	EXPECT_EQ(VLIBCSzListFind(nullptr, "a"), -1);
	EXPECT_EQ(VLIBCSzListFind(bytes.ptr, nullptr), -1);
}

TEST(SzList, SortedInsertKeepsOrderAndFindsEveryItem)
{
	// The fixed seed gives the same words in each run.
	std::mt19937 rng(7);
	std::vector<std::string> words;
	for (int i = 0; i < 3000; i++)
		words.push_back(std::to_string(rng() % 1000) + "w"); // duplicates included
	List l(0, VLIBC_SZLIST_SORT_BYTES);
	for (const std::string &w : words)
		ASSERT_GE(VLIBCSzListPush(&l.ptr, w.c_str()), 0);
	std::sort(words.begin(), words.end());
	EXPECT_EQ(items(l.ptr), words);
	for (const std::string &w : words)
		EXPECT_EQ(VLIBCSzListGet(l.ptr, VLIBCSzListFind(l.ptr, w.c_str())), w);
}

TEST(SzList, CaselessListsInsertInCaselessOrder)
{
	List l(0, VLIBC_SZLIST_SORT_CASELESS);
	for (const char *w : {"b", "A", "c", "straße", "Ärger", "B", "STRASSE", "zeta", "apple"})
		ASSERT_GE(VLIBCSzListPush(&l.ptr, w), 0);
	ASSERT_EQ(l.ptr->nItem, 9);
	// Texts equal without case have no fixed order among themselves, so neighbours are compared
	// instead of a full expected list.
	for (int i = 1; i < l.ptr->nItem; i++)
		EXPECT_LE(VLIBCUnicodeUTF8StrCaseCmp(VLIBCSzListGet(l.ptr, i - 1), VLIBCSzListGet(l.ptr, i)), 0) << i;
	// An equal item already present ends up behind the new copy.
	EXPECT_STREQ(VLIBCSzListGet(l.ptr, VLIBCSzListCaseFind(l.ptr, "strasse")), "STRASSE");
}

TEST(SzList, RemarkingWithTheOtherOrderSortsAgain)
{
	List l({"b", "C", "a", "B"}, VLIBC_SZLIST_SORT_BYTES);
	EXPECT_EQ(items(l.ptr), (Items{"B", "C", "a", "b"}));
	VLIBCSzListSortItems(l.ptr, VLIBC_SZLIST_SORT_CASELESS);
	for (const char *w : {"a", "b", "B", "C"})
		EXPECT_GE(VLIBCSzListCaseFind(l.ptr, w), 0) << w;
	// "b" and "B" are equal in this order and may share places 1 and 2 either way, so just the two
	// ends are checked.
	EXPECT_STREQ(VLIBCSzListGet(l.ptr, 0), "a");
	EXPECT_STREQ(VLIBCSzListGet(l.ptr, 3), "C");
	VLIBCSzListSortItems(l.ptr, VLIBC_SZLIST_SORT_BYTES);
	EXPECT_EQ(items(l.ptr), (Items{"B", "C", "a", "b"}));

	// Marking unsorted keeps the order; pushes then append.
	VLIBCSzListSortItems(l.ptr, VLIBC_SZLIST_UNSORTED);
	VLIBCSzListPush(&l.ptr, "A");
	EXPECT_EQ(items(l.ptr), (Items{"B", "C", "a", "b", "A"}));
}

TEST(SzList, JoinGrowsTheBufferToTheNeededSize)
{
	List l({"a", "bc"});
	char *buf = static_cast<char *>(std::malloc(2));
	int cb = 2;
	// The size counts the delimiter once per item plus a terminator: (1 + 1) + (2 + 1) + 1 = 6,
	// although "a,bc" needs five bytes. With three items and " - " it is 3 + 9 + 1 = 13.
	EXPECT_EQ(VLIBCSzListJoin(l.ptr, ",", &buf, &cb), 6);
	EXPECT_EQ(cb, 6);
	EXPECT_STREQ(buf, "a,bc");

	// A buffer that is big enough is reused and cleared behind the text.
	List three({"x", "", "yz"});
	char *same = buf;
	EXPECT_EQ(VLIBCSzListJoin(three.ptr, "", &buf, &cb), 4);
	EXPECT_EQ(buf, same);
	EXPECT_STREQ(buf, "xyz");
	EXPECT_EQ(VLIBCSzListJoin(three.ptr, " - ", &buf, &cb), 13);
	EXPECT_STREQ(buf, "x -  - yz");

	List empty;
	// An empty list gives 0 and leaves the buffer alone, so the former text is still there and
	// must not be taken for the result.
	EXPECT_EQ(VLIBCSzListJoin(empty.ptr, ",", &buf, &cb), 0);
	EXPECT_STREQ(buf, "x -  - yz");
	std::free(buf);

	char *none = nullptr;
	int cbNone = 0;
	// A null buffer with size 0 is allocated by the call, and the caller frees it.
	EXPECT_EQ(VLIBCSzListJoin(l.ptr, ";", &none, &cbNone), 6);
	EXPECT_STREQ(none, "a;bc");
	std::free(none);

	int neg = -1;
	EXPECT_EQ(VLIBCSzListJoin(l.ptr, ",", &none, &neg), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(VLIBCSzListJoin(l.ptr, nullptr, &none, &cbNone), -1);
}

TEST(SzList, AndKeepsItemsPresentInTheOther)
{
	struct Case {
		const char *name;
		std::initializer_list<const char *> list;
		int kind;
		std::initializer_list<const char *> other;
		int otherKind;
		Items inPlace, fresh;
	} cases[] = {
		{"merge walk", {"a", "b", "b", "c"}, 1, {"b", "c", "d"}, 1, {"b", "b", "c"}, {"b", "b", "c"}},
		{"merge walk without case", {"A", "b", "C"}, 16, {"a", "c"}, 16, {"A", "C"}, {"A", "C"}},
		{"lookup in a caseless other", {"B", "x", "a"}, 0, {"A", "b"}, 16, {"B", "a"}, {"B", "a"}},
		{"lookup in a byte-order other", {"B", "x", "a"}, 0, {"A", "b", "x"}, 1, {"x"}, {"x"}},
		{"scan of an unsorted other", {"a", "b", "c"}, 1, {"c", "a", "a"}, 0, {"a", "c"}, {"a", "a", "c"}},
	};
	for (const Case &c : cases) {
		List other(c.other, c.otherKind);
		{
			List l(c.list, c.kind);
			// The variant that makes a new list runs first, on its own copy, because the one below
			// changes its list. The new list belongs to the caller.
			VLIBSZLIST *pFresh = VLIBCSzListAnd(l.ptr, other.ptr, VLIBC_SZLIST_AND_NEW);
			ASSERT_NE(pFresh, nullptr) << c.name;
			EXPECT_EQ(items(pFresh), c.fresh) << c.name;
			EXPECT_EQ(items(l.ptr).size(), c.list.size()) << c.name;
			if (c.kind != 0 && c.otherKind != 0) {
				EXPECT_EQ(pFresh->sortType, c.kind) << c.name;
			}
			VLIBCSzListFree(pFresh);
		}
		List l(c.list, c.kind);
		EXPECT_EQ(VLIBCSzListAnd(l.ptr, other.ptr, 0), l.ptr) << c.name;
		EXPECT_EQ(items(l.ptr), c.inPlace) << c.name;
	}
}

TEST(SzList, AndSkipsFillersAndRefusesMismatchedOrders)
{
	List l;
	VLIBCSzListInsert(&l.ptr, 2, "a");
	List other;
	VLIBCSzListInsert(&other.ptr, 1, "a");
	// Both lists contain fillers, but these do not count as common items.
	EXPECT_EQ(VLIBCSzListAnd(l.ptr, other.ptr, 0), l.ptr);
	EXPECT_EQ(items(l.ptr), (Items{"a"}));

	List bytes({"a"}, VLIBC_SZLIST_SORT_BYTES);
	List caseless({"a"}, VLIBC_SZLIST_SORT_CASELESS);
	VLIBCErrSet(0);
	// One list is in byte order and the other caseless, so no single order fits a walk through
	// both.
	EXPECT_EQ(VLIBCSzListAnd(bytes.ptr, caseless.ptr, 0), nullptr);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(VLIBCSzListAnd(nullptr, caseless.ptr, 0), nullptr);
	EXPECT_EQ(VLIBCSzListAnd(bytes.ptr, nullptr, 0), nullptr);
}

} // namespace

} // namespace vexo::test::core
