/*
 * Checks a string hash that keeps its slots and strings in one block: which slot a key takes, when
 * the table grows and how the pairs are listed and written. A set returns the slot it used, so the
 * tests can compare exact positions. It takes the address of the hash pointer because growth
 * replaces the block; lookups and removals take the pointer itself. Values returned by a lookup
 * point into the block, so a set that moves it leaves them stale. Listing and writing both follow
 * slot order, so a change of the hash sum or the growth rule alters the expected lists here.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexocore/szhash.h"

namespace vexo::test::core {

namespace {

struct Hash {
	// Size 0 asks for the default table, which has 31 slots; the slot numbers expected below
	// depend on that.
	VLIBSZHASH *ptr = VLIBCSzHashAlloc(0);
	~Hash() { VLIBCSzHashFree(ptr); }
};

std::vector<std::string> keys(const VLIBSZHASH *pHash)
{
	VLIBSZLIST *pList = VLIBCSzListAlloc(0);
	// The number of keys listed has to agree with the stored pair count.
	EXPECT_EQ(VLIBCSzHashEnumKey(pHash, &pList), VLIBCSzHashPairNum(pHash));
	std::vector<std::string> v;
	for (int i = 0; i < pList->nItem; i++)
		v.emplace_back(VLIBCSzListGet(pList, i));
	VLIBCSzListFree(pList);
	return v;
}

std::string key(int i)
{
	char buf[8];
	std::snprintf(buf, sizeof buf, "k%02d", i);
	return buf;
}

TEST(SzHash, HomeSlotIsTheWordSumModuloTheSlotCount)
{
	struct Case {
		const char *key;
		int slot;
	} cases[] = {
		{"", 0},       // the empty key
		{"a", 4},      // 0x61 % 31
		{"abcd", 13},  // one whole word 0x64636261
		{"abcde", 21}, // plus a padded last word 0x65
		{"bacd", 6},
		{"ab", 14},    // home 13 is taken: the next slot
	};
	// The cases share one table and their order matters: "ab" has home 13 (4 + 98 * 256 modulo
	// 31), which "abcd" took earlier, so it moves to 14.
	Hash h;
	for (const Case &c : cases)
		EXPECT_EQ(VLIBCSzHashSetValue(&h.ptr, c.key, "v"), c.slot) << c.key;
	EXPECT_EQ(VLIBCSzHashPairNum(h.ptr), 6);
}

// The probe walk as the slot table alone answers it, for the slot a set must take.
int walked_slot(const VLIBSZHASH *h, const std::string &k)
{
	// The key is summed as 32-bit words with the lowest byte first, and a short last word is
	// padded with zeros. The empty key sums to 0.
	uint32_t sum = 0;
	for (std::size_t i = 0; i < k.size(); i += 4) {
		uint32_t w = 0;
		for (std::size_t j = 0; j < 4 && i + j < k.size(); j++)
			w |= uint32_t{static_cast<unsigned char>(k[i + j])} << (8 * j);
		sum += w;
	}
	const int home = static_cast<int>(sum % static_cast<uint32_t>(h->nSlot));
	// An empty slot has neither key nor value. A removed one has lost its key but still has a
	// value, so the walk must go on past it.
	auto empty = [&](int i) { return !h->slot[i].pszKey && !h->slot[i].pszValue; };
	auto holds = [&](int i) { return h->slot[i].pszKey && k == h->slot[i].pszKey; };
	if (empty(home) || holds(home))
		return home;
	int free = -1;
	for (int i = (home + 1) % h->nSlot; i != home; i = (i + 1) % h->nSlot) {
		if (holds(i))
			return i;
		// The first slot without a key is remembered, but the walk continues: the same key may lie
		// further on, and taking the free slot at once would store it twice.
		if (!h->slot[i].pszKey && free < 0)
			free = i;
		if (empty(i))
			break;
	}
	// Without another free slot the home is used if it was a removed one; if it holds a different
	// key the answer is -1, a full table.
	return free >= 0 || h->slot[home].pszKey ? free : home;
}

// Sequential keys gather in long runs of slots: every set, replacement, removal and lookup
// lands where the walk over the slots lands, through growth, removals and a full reset.
TEST(SzHash, SequentialKeysTakeTheSlotsOfTheProbeWalk)
{
	Hash h;
	int checked = 0;
	auto set = [&](const std::string &k, const char *v) {
		// The expected slot has to be worked out before the set changes the table.
		const int want = walked_slot(h.ptr, k);
		const VLIBSZHASH *before = h.ptr;
		const int got = VLIBCSzHashSetValue(&h.ptr, k.c_str(), v);
		// A rebuilt block (growth, or room for strings) is walked again.
		EXPECT_EQ(got, h.ptr == before ? want : walked_slot(h.ptr, k)) << k;
		checked++;
	};
	for (int round = 0; round < 2; round++) {
		for (int i = 1; i <= 6000; i++)
			set("key" + std::to_string(i), "v");
		// Takes out keys 1, 4, 7 and so on, 2000 in all, which leaves gaps in the middle of the
		// runs.
		for (int i = 1; i <= 6000; i += 3)
			EXPECT_NE(VLIBCSzHashRemoveKey(h.ptr, ("key" + std::to_string(i)).c_str()), nullptr);
		for (int i = 1; i <= 6000; i++) {
			const std::string k = "key" + std::to_string(i);
			if (i % 3 == 1)
				EXPECT_EQ(VLIBCSzHashGetValue(h.ptr, k.c_str()), nullptr) << k;
			else
				EXPECT_STREQ(VLIBCSzHashGetValue(h.ptr, k.c_str()), "v") << k;
		}
		// Removed slots are taken again, own slots kept by longer values.
		for (int i = 1; i <= 6000; i++)
			if (i % 3 == 1 || i % 2 == 1)
				set("key" + std::to_string(i), "a longer value");
		for (int i = 1; i <= 6000; i++)
			EXPECT_NE(VLIBCSzHashGetValue(h.ptr, ("key" + std::to_string(i)).c_str()), nullptr) << i;
		// The emptied block keeps its size, so the second round starts in a table that has already
		// grown.
		VLIBCHashRemoveAll(h.ptr);
		EXPECT_EQ(VLIBCSzHashGetValue(h.ptr, "key2"), nullptr);
	}
	// A round sets 6000 keys, then those that were removed or have an odd number: four of every
	// six, so 4000.
	EXPECT_EQ(checked, 2 * (6000 + 4000));
}

TEST(SzHash, ProbesWrapAndStepOverRemovedSlots)
{
	Hash h;
	EXPECT_EQ(VLIBCSzHashSetValue(&h.ptr, "{", "1"), 30);
	EXPECT_EQ(VLIBCSzHashSetValue(&h.ptr, "ah", "2"), 0); // home 30 too: wraps to 0
	EXPECT_STREQ(VLIBCSzHashRemoveKey(h.ptr, "{"), "1");
	EXPECT_STREQ(VLIBCSzHashGetValue(h.ptr, "ah"), "2");
	EXPECT_EQ(VLIBCSzHashGetValue(h.ptr, "{"), nullptr);
	// Home 30: the removed home slot is passed over, the first free slot probed is taken.
	EXPECT_EQ(VLIBCSzHashSetValue(&h.ptr, "bd", "3"), 1);
	EXPECT_EQ(VLIBCSzHashSetValue(&h.ptr, "ah", "22"), 0);
	EXPECT_EQ(keys(h.ptr), (std::vector<std::string>{"ah", "bd"}));
	EXPECT_EQ(VLIBCSzHashRemoveKey(h.ptr, "{"), nullptr);
	EXPECT_EQ(VLIBCSzHashPairNum(h.ptr), 2);
}

TEST(SzHash, GrowthFirstFiresAtThe25thDistinctKey)
{
	Hash h;
	VLIBSZHASH *pFirst = h.ptr;
	for (int i = 0; i < 24; i++)
		ASSERT_GE(VLIBCSzHashSetValue(&h.ptr, key(i).c_str(), "v"), 0);
	// 24 pairs still fit in the first block of 31 slots.
	EXPECT_EQ(h.ptr, pFirst);
	EXPECT_EQ(VLIBCSzHashSetValue(&h.ptr, "k24", "v"), 5); // its home in 119 slots (22 in 31)
	EXPECT_NE(h.ptr, pFirst);
	for (int i = 0; i < 25; i++)
		EXPECT_STREQ(VLIBCSzHashGetValue(h.ptr, key(i).c_str()), "v") << i;
	// The pairs were re-inserted in the old slot order into the larger table.
	EXPECT_EQ(keys(h.ptr), (std::vector<std::string>{"k10", "k03", "k24", "k17", "k20", "k13", "k06", "k02",
							  "k23", "k16", "k09", "k12", "k05", "k19", "k01", "k22",
							  "k15", "k08", "k11", "k04", "k18", "k00", "k21", "k14", "k07"}));
}

TEST(SzHash, RemovedPairsFreeSlotsAndDelayGrowth)
{
	// Removed slots count as free for the growth rule and are reused by later keys.
	Hash h;
	std::vector<int> got;
	for (int i = 0; i < 30; i++) {
		if (i == 10)
			VLIBCSzHashRemoveKey(h.ptr, "k03");
		if (i == 20)
			VLIBCSzHashRemoveKey(h.ptr, "k07");
		got.push_back(VLIBCSzHashSetValue(&h.ptr, key(i).c_str(), ("v" + key(i)).c_str()));
	}
	// "k24" has home 22 but finds 22 to 25 taken and gets 26. "k26" is the 27th key but, after two
	// removals, the 25th live pair, so the table grows there: 58 cannot be a slot among 31.
	EXPECT_EQ(got, (std::vector<int>{29, 0, 2, 4, 6, 8, 10, 12, 14, 16, 7, 9, 11, 13, 15, 17, 18, 20, 22, 24,
					 19, 21, 23, 25, 26, 27, 58, 25, 111, 78}));
	// The 28 keys left are listed by their slots in the larger table.
	EXPECT_EQ(keys(h.ptr), (std::vector<std::string>{"k10", "k24", "k17", "k20", "k13", "k06", "k27", "k02",
							  "k23", "k16", "k09", "k12", "k05", "k26", "k19", "k01",
							  "k22", "k15", "k08", "k29", "k11", "k04", "k25", "k18",
							  "k00", "k21", "k14", "k28"}));
	for (int i = 0; i < 30; i++) {
		const char *v = VLIBCSzHashGetValue(h.ptr, key(i).c_str());
		if (i == 3 || i == 7) {
			EXPECT_EQ(v, nullptr);
		} else {
			EXPECT_EQ(v, "v" + key(i));
		}
	}
}

TEST(SzHash, ReplacingAValueReusesItsBytesOnlyWhenNotLonger)
{
	Hash h;
	const int slot = VLIBCSzHashSetValue(&h.ptr, "k", "abcdef");
	const char *p = VLIBCSzHashGetValue(h.ptr, "k");
	EXPECT_EQ(VLIBCSzHashSetValue(&h.ptr, "k", "xy"), slot);
	// The shorter value was written over the old bytes, so the pointer taken earlier still reads
	// the current value.
	EXPECT_EQ(VLIBCSzHashGetValue(h.ptr, "k"), p);
	EXPECT_STREQ(p, "xy");
	EXPECT_EQ(VLIBCSzHashSetValue(&h.ptr, "k", "longer"), slot);
	// "longer" is as long as the first value, yet it moves: the room is judged by the current
	// value "xy", not by what the bytes once held.
	EXPECT_NE(VLIBCSzHashGetValue(h.ptr, "k"), p);
	EXPECT_STREQ(VLIBCSzHashGetValue(h.ptr, "k"), "longer");
	EXPECT_EQ(VLIBCSzHashPairNum(h.ptr), 1);
}

TEST(SzHash, StringAreaGrowsForLongPairsAndOwnValues)
{
	Hash h;
	const std::string big(600, 'x');
	ASSERT_GE(VLIBCSzHashSetValue(&h.ptr, "big", big.c_str()), 0);
	EXPECT_EQ(VLIBCSzHashGetValue(h.ptr, "big"), big);

	// A value taken from the hash itself, while the set grows the block.
	for (int i = 0; i < 23; i++)
		VLIBCSzHashSetValue(&h.ptr, key(i).c_str(), std::string(i * 10, 'a' + i % 26).c_str());
	VLIBSZHASH *pBefore = h.ptr;
	// The hash holds 24 pairs here, so "copy" is the 25th and makes the table grow. The source
	// value lies in the block being replaced and must be copied before that block is released.
	ASSERT_GE(VLIBCSzHashSetValue(&h.ptr, "copy", VLIBCSzHashGetValue(h.ptr, "big")), 0);
	EXPECT_NE(h.ptr, pBefore);
	EXPECT_EQ(VLIBCSzHashGetValue(h.ptr, "copy"), big);
	// Longer values for existing keys move the block the same way.
	const std::string huge(5000, 'y');
	ASSERT_GE(VLIBCSzHashSetValue(&h.ptr, "k05", huge.c_str()), 0);
	EXPECT_EQ(VLIBCSzHashGetValue(h.ptr, "k05"), huge);
	for (int i = 0; i < 23; i++) {
		if (i != 5) {
			EXPECT_EQ(VLIBCSzHashGetValue(h.ptr, key(i).c_str()), std::string(i * 10, 'a' + i % 26));
		}
	}
	EXPECT_EQ(VLIBCSzHashPairNum(h.ptr), 25);
}

TEST(SzHash, RemoveAllEmptiesTheHashInPlace)
{
	Hash h;
	for (int i = 0; i < 20; i++)
		VLIBCSzHashSetValue(&h.ptr, key(i).c_str(), std::string(20, 'v').c_str());
	// A pair takes 4 + 21 bytes, so the 20 pairs fill 500 bytes of the string area. If the reset
	// did not give them back, the second filling would need as much again.
	VLIBSZHASH *pBlock = h.ptr;
	VLIBCHashRemoveAll(h.ptr);
	EXPECT_EQ(VLIBCSzHashPairNum(h.ptr), 0);
	EXPECT_EQ(VLIBCSzHashGetValue(h.ptr, "k01"), nullptr);
	// The whole string area is free again: the same pairs fit without growth.
	for (int i = 0; i < 20; i++)
		VLIBCSzHashSetValue(&h.ptr, key(i).c_str(), std::string(20, 'w').c_str());
	EXPECT_EQ(h.ptr, pBlock);
	EXPECT_EQ(VLIBCSzHashGetValue(h.ptr, "k19"), std::string(20, 'w'));
	VLIBCHashRemoveAll(nullptr);
}

TEST(SzHash, SmallTablesStillGrow)
{
	// One slot and no string room: growth has to make progress even from the smallest table.
	VLIBSZHASH *pHash = VLIBCSzHashAllocator(1, 0);
	ASSERT_NE(pHash, nullptr);
	for (int i = 0; i < 10; i++)
		ASSERT_GE(VLIBCSzHashSetValue(&pHash, key(i).c_str(), "v"), 0) << i;
	for (int i = 0; i < 10; i++)
		EXPECT_STREQ(VLIBCSzHashGetValue(pHash, key(i).c_str()), "v");
	VLIBCSzHashFree(pHash);

	VLIBCErrSet(0);
	EXPECT_EQ(VLIBCSzHashAllocator(0, 512), nullptr);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(VLIBCSzHashAllocator(31, -1), nullptr);
}

TEST(SzHash, NullArguments)
{
	Hash h;
	VLIBSZHASH *pNull = nullptr;
	VLIBCErrSet(0);
	EXPECT_EQ(VLIBCSzHashSetValue(&h.ptr, nullptr, "v"), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(VLIBCSzHashSetValue(&h.ptr, "k", nullptr), -1);
	EXPECT_EQ(VLIBCSzHashSetValue(&pNull, "k", "v"), -1);
	EXPECT_EQ(VLIBCSzHashSetValue(nullptr, "k", "v"), -1);
	EXPECT_EQ(VLIBCSzHashGetValue(nullptr, "k"), nullptr);
	EXPECT_EQ(VLIBCSzHashGetValue(h.ptr, nullptr), nullptr);
	EXPECT_EQ(VLIBCSzHashRemoveKey(h.ptr, nullptr), nullptr);

	VLIBCErrSet(0);
	// The two counting functions differ on null: this one returns -1 and leaves the error alone,
	// the other sets it.
	EXPECT_EQ(VLIBCSzHashPairCount(nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), 0);
	EXPECT_EQ(VLIBCSzHashPairNum(nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(VLIBCSzHashPairCount(h.ptr), 0);
	VLIBCSzHashFree(nullptr);
}

TEST(SzHash, EnumKeyPushesInSlotOrder)
{
	Hash h;
	EXPECT_EQ(VLIBCSzHashEnumKey(h.ptr, nullptr), 0);
	for (const char *k : {"abcde", "a", "bacd"})
		VLIBCSzHashSetValue(&h.ptr, k, "v");
	EXPECT_EQ(keys(h.ptr), (std::vector<std::string>{"a", "bacd", "abcde"}));
	// Without a list the keys are just counted.
	EXPECT_EQ(VLIBCSzHashEnumKey(h.ptr, nullptr), 3);

	// A sorted list receives them in its own order, behind what it held.
	VLIBSZLIST *pList = VLIBCSzListAlloc(0);
	VLIBCSzListSortItems(pList, VLIBC_SZLIST_SORT_BYTES);
	VLIBCSzListPush(&pList, "b");
	EXPECT_EQ(VLIBCSzHashEnumKey(h.ptr, &pList), 3);
	ASSERT_EQ(pList->nItem, 4);
	EXPECT_STREQ(VLIBCSzListGet(pList, 0), "a");
	EXPECT_STREQ(VLIBCSzListGet(pList, 3), "bacd");
	VLIBCSzListFree(pList);

	VLIBSZLIST *pNull = nullptr;
	// A null list address asks for a count, but the address of a null list is an error.
	EXPECT_EQ(VLIBCSzHashEnumKey(h.ptr, &pNull), -1);
	EXPECT_EQ(VLIBCSzHashEnumKey(nullptr, nullptr), -1);
}

TEST(SzHash, FileWriteWritesTheSectionAndPairsInSlotOrder)
{
	testkit::TempDir dir;
	const std::string path = dir / "out.conf";
	Hash h;
	for (const char *k : {"abcde", "a", "bacd"})
		VLIBCSzHashSetValue(&h.ptr, k, (std::string(k) + " value").c_str());

	std::FILE *fp = std::fopen(path.c_str(), "w");
	ASSERT_NE(fp, nullptr);
	// A null format writes plain key=value lines; a null section, as in the next call, leaves out
	// the header.
	EXPECT_EQ(VLIBCSzHashFileWrite(fp, "global", h.ptr, nullptr), 0);
	EXPECT_EQ(VLIBCSzHashFileWrite(fp, nullptr, h.ptr, "\t%s=\"%s\"\n"), 0);
	std::fclose(fp);
	EXPECT_EQ(testkit::read_file(path), "[global]\na=a value\nbacd=bacd value\nabcde=abcde value\n"
					    "\ta=\"a value\"\n\tbacd=\"bacd value\"\n\tabcde=\"abcde value\"\n");

	fp = std::fopen(path.c_str(), "r");
	ASSERT_NE(fp, nullptr);
	VLIBCErrSet(0);
	// The stream is open for reading, so the arguments pass and the write itself fails.
	EXPECT_EQ(VLIBCSzHashFileWrite(fp, nullptr, h.ptr, nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_WRITE);
	EXPECT_EQ(VLIBCSzHashFileWrite(fp, nullptr, h.ptr, "%s"), -1);
	// The writer reports a bad format as a bad parameter, while the format check on its own
	// reports it as malformed.
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(VLIBCSzHashFileWrite(nullptr, nullptr, h.ptr, nullptr), -1);
	EXPECT_EQ(VLIBCSzHashFileWrite(fp, nullptr, nullptr, nullptr), -1);
	std::fclose(fp);
}

TEST(SzHash, LineFormatCheck)
{
	struct Case {
		const char *fmt;
		int want;
	} cases[] = {
		{nullptr, 0},
		{"%s=%s\n", 0},
		{"%s=\"%s\"\n", 0},
		{"\t%s = %s\n", 0},
		{"%s=%s%%\n", 0},
		{"%s", -1},
		{"%s=%s", -1},     // no newline
		{"=%s%s\n", -1},   // no "=" between the two
		{"%s%s=\n", -1},
		{"%s=%s\n%d", -1}, // a third argument that is not there
		{"%s=%s %s\n", -1},
		{"%s=%s\n%", -1},
	};
	for (const Case &c : cases) {
		// Clearing the code first shows that an accepted format leaves it untouched.
		VLIBCErrSet(0);
		EXPECT_EQ(VLIBCFileCheckFormat(c.fmt), c.want) << (c.fmt ? c.fmt : "NULL");
		EXPECT_EQ(VLIBCErrGet(), c.want == 0 ? 0 : VLIBC_ERR_MALFORMED);
	}
}

} // namespace

} // namespace vexo::test::core
