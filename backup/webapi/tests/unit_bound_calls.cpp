// What the backup module relies on when it calls our libraries, one row per promise it builds
// on (the libraries' own tests cover the rest): lists and hashes that move when they grow, the
// two sort orders, the error triple, the password scrambling's sizes, the quoted writers, and
// the scheduler's new task and its successive runs.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "testkit/tempdir.hpp"
#include "vexocore/base64.h"
#include "vexocore/cipher.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/szhash.h"
#include "vexocore/szlist.h"
#include "vexoschedgetter.h"
#include "vexoscheduler/backend.h"
#include "vexoscheduler/date.h"

namespace vexo::test::backupapi {

namespace {

std::vector<std::string> items(const VLIBSZLIST *l)
{
	std::vector<std::string> out;
	for (int i = 0; i < l->nItem; ++i)
		out.push_back(VLIBCSzListGet(l, i));
	return out;
}

TEST(BoundCalls, ListAndHashGrowthReplaceTheCallersPointer)
{
	VLIBSZLIST *list = VLIBCSzListAlloc(16); // below the least: 512
	ASSERT_NE(list, nullptr);
	EXPECT_EQ(list->cbTotal, 512);
	const VLIBSZLIST *first = list;
	const std::string text(100, 'x');
	for (int i = 0; i < 40; ++i)
		ASSERT_EQ(VLIBCSzListPush(&list, (text + std::to_string(i)).c_str()), i);
	EXPECT_NE(list, first);
	ASSERT_EQ(list->nItem, 40); // the count is read as the second member
	EXPECT_EQ(std::string(VLIBCSzListGet(list, 39)), text + "39");
	VLIBCSzListFree(list);

	VLIBSZHASH *hash = VLIBCSzHashAlloc(512);
	ASSERT_NE(hash, nullptr);
	const VLIBSZHASH *before = hash;
	for (int i = 0; i < 200; ++i)
		ASSERT_GE(VLIBCSzHashSetValue(&hash, ("key" + std::to_string(i)).c_str(), text.c_str()), 0);
	EXPECT_NE(hash, before);
	EXPECT_EQ(VLIBCSzHashPairNum(hash), 200);
	EXPECT_STREQ(VLIBCSzHashGetValue(hash, "key199"), text.c_str());
	EXPECT_EQ(VLIBCSzHashGetValue(hash, "KEY199"), nullptr); // keys keep their case
	VLIBSZLIST *keys = VLIBCSzListAlloc(512);
	VLIBCSzListSortItems(keys, VLIBC_SZLIST_SORT_BYTES);
	EXPECT_EQ(VLIBCSzHashEnumKey(hash, &keys), 200);
	EXPECT_STREQ(VLIBCSzListGet(keys, 0), "key0");
	EXPECT_STREQ(VLIBCSzListGet(keys, 199), "key99");
	VLIBCSzListFree(keys);
	VLIBCSzHashFree(hash);
}

TEST(BoundCalls, SortModesOneAndSixteen)
{
	struct Row {
		int mode;
		std::vector<std::string> sorted;
	};
	for (const Row &r : {Row{1, {"Beta", "alpha", "beta", "gamma"}}, Row{16, {"alpha", "Beta", "beta", "gamma"}}}) {
		VLIBSZLIST *l = VLIBCSzListAlloc(512);
		for (const char *s : {"beta", "gamma", "Beta"})
			VLIBCSzListPush(&l, s);
		VLIBCSzListSortItems(l, r.mode);
		VLIBCSzListPush(&l, "alpha"); // a sorted list takes a new item at its place
		std::vector<std::string> got = items(l);
		if (r.mode == 16) // "Beta" and "beta" are equal without case: either order
			std::swap(got[1], got[1 + (got[1] == "beta")]);
		EXPECT_EQ(got, r.sorted) << r.mode;
		// Each mode has its own finder; the other one refuses the list.
		const int byte = VLIBCSzListFind(l, "gamma");
		const int caseless = VLIBCSzListCaseFind(l, "GAMMA");
		EXPECT_EQ(r.mode == 1 ? byte : caseless, 3) << r.mode;
		EXPECT_EQ(r.mode == 1 ? caseless : byte, -1) << r.mode;
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
		VLIBCSzListFree(l);
	}
}

TEST(BoundCalls, ErrorTripleIsWhatWasStored)
{
	VLIBCErrSetEx(VLIBC_ERR_LOCK, "caller.cpp", 77);
	EXPECT_EQ(VLIBCErrGet(), 0x0400);
	EXPECT_STREQ(VLIBCErrorGetFile(), "caller.cpp");
	EXPECT_EQ(VLIBCErrorGetLine(), 77);
	EXPECT_EQ(VLIBCErrGet(), 0x0400); // reading leaves it
	VLIBCErrSetEx(VLIBC_ERR_BAD_PARAM, nullptr, 0);
	EXPECT_EQ(VLIBCErrorGetFile(), nullptr);
	EXPECT_EQ(VLIBCErrorGetLine(), 0);
}

TEST(BoundCalls, ScrambledPasswordSizesAndBase64StopRules)
{
	// 4 * ceil(n / 3) + 1 bytes hold the scrambled text of n bytes; one fewer is refused.
	for (const std::string plain : {"a", "ab", "abc", "abcd", "pass word!"}) {
		const int need = 4 * static_cast<int>((plain.size() + 2) / 3) + 1;
		std::vector<char> out(need + 8, '#');
		EXPECT_EQ(VLIBCryptSzEncrypt(plain.c_str(), out.data(), need - 1), nullptr) << plain;
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BUF_TOO_SMALL) << plain;
		ASSERT_EQ(VLIBCryptSzEncrypt(plain.c_str(), out.data(), need), out.data()) << plain;
		EXPECT_EQ(std::strlen(out.data()), static_cast<size_t>(need - 1)) << plain;
		std::vector<char> back(plain.size() + 8);
		ASSERT_NE(VLIBCryptSzDecrypt(out.data(), back.data(), static_cast<int>(back.size())), nullptr);
		EXPECT_EQ(std::string(back.data()), plain);
	}
	EXPECT_EQ(VLIBCryptSzDecrypt("not*base64", std::vector<char>(64).data(), 64), nullptr);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_MALFORMED);

	char buf[16];
	int room = 2;
	EXPECT_EQ(VEXOBufEncrypt("abc", 3, buf, &room), -1); // room below the length
	room = sizeof buf;
	ASSERT_EQ(VEXOBufEncrypt("abc", 3, buf, &room), 0);
	EXPECT_EQ(room, 3);

	// Decoding stops at a character outside the alphabet, or when the output is full.
	struct Row {
		const char *text;
		int room;
		int result;
		std::string bytes;
	};
	for (const Row &r : {Row{"aGVsbG8=", 16, 1, "hello"}, Row{"aGVs*bG8=", 16, 0, "hel"},
			     Row{"aGVsbG8=", 2, 0, "he"}}) {
		char out[16] = {};
		int len = r.room;
		EXPECT_EQ(VEXOEncodingBase64Decode(r.text, std::strlen(r.text), out, &len), r.result) << r.text;
		EXPECT_EQ(std::string(out, static_cast<size_t>(len)), r.bytes) << r.text;
	}
}

TEST(BoundCalls, KeyValueAndSectionWritersWithTheQuotedFormat)
{
	testkit::TempDir dir;
	const std::string kv = dir / "config_info", sec = dir / "sections";
	const char *quoted = "%s=\"%s\"\n";
	ASSERT_EQ(VLIBCFileSetKeyValue(kv.c_str(), "model", "VX 2", quoted), 1);
	ASSERT_EQ(VLIBCFileSetKeyValue(kv.c_str(), "version", "4", quoted), 1);
	ASSERT_EQ(VLIBCFileSetKeyValue(kv.c_str(), "model", "VX 3", quoted), 1);
	EXPECT_EQ(testkit::read_file(kv), "model=\"VX 3\"\nversion=\"4\"\n");
	char value[16];
	EXPECT_EQ(VLIBCFileGetKeyValue(kv.c_str(), "model", value, sizeof value, 0), 5);
	EXPECT_STREQ(value, "VX 3");

	VLIBSZHASH *h = VLIBCSzHashAlloc(512);
	VLIBCSzHashSetValue(&h, "name", "a b");
	EXPECT_EQ(VLIBCFileAddSection(sec.c_str(), "share", h, quoted), 1);
	EXPECT_EQ(VLIBCFileAddSection(sec.c_str(), "share", h, quoted), 0); // already there
	EXPECT_EQ(VLIBCFileSetSectionValue(sec.c_str(), "share", "name", "c", quoted), 0);
	EXPECT_EQ(VLIBCFileSetSectionValue(sec.c_str(), "none", "name", "c", quoted), -1); // not created
	// A section written into an empty file starts after a newline of its own.
	EXPECT_EQ(testkit::read_file(sec), "\n[share]\nname=\"c\"\n");
	EXPECT_EQ(VLIBCFileGetSectionValue(sec.c_str(), "share", "name", value, sizeof value), 0);
	EXPECT_STREQ(value, "c");
	VLIBCSzHashFree(h);
}

TEST(BoundCalls, NewScheduledTaskAndItsSuccessiveRuns)
{
	VEXO_SCHED_TASK *task = VEXOSchedTaskAlloc();
	ASSERT_NE(task, nullptr);
	EXPECT_EQ(task->backend, -2);
	int id = 0;
	ASSERT_EQ(VEXOSchedCTaskGetID(&id, task), 0);
	EXPECT_EQ(id, -1);

	// Daily from 01:30, every 6 hours up to hour 20: 01:30, 07:30, 13:30, 19:30, then the next day.
	task->type = VEXO_SCHED_TYPE_DAILY;
	task->state = VEXO_SCHED_STATE_ENABLED;
	task->startYear = 2020;
	task->startMonth = 1;
	task->startDay = 1;
	task->runHour = 1;
	task->runMin = 30;
	task->repeatHour = 6;
	task->lastWorkHour = 20;
	std::tm from{};
	from.tm_year = 2024 - 1900;
	from.tm_mon = 2;
	from.tm_mday = 10;
	from.tm_hour = 0;
	from.tm_isdst = -1;
	time_t t = std::mktime(&from);
	std::vector<std::string> runs;
	for (int i = 0; i < 5; ++i) {
		VEXO_SCHED_DATE d{};
		ASSERT_EQ(VEXOSchedNextRunEstimate(task, t, &d), 1) << i;
		char text[32];
		std::snprintf(text, sizeof text, "%02d %02d:%02d", d.day, d.hour, d.minute);
		runs.push_back(text);
		std::tm next{};
		next.tm_year = d.year - 1900;
		next.tm_mon = d.month - 1;
		next.tm_mday = d.day;
		next.tm_hour = d.hour;
		next.tm_min = d.minute;
		next.tm_isdst = -1;
		t = std::mktime(&next); // fed back with seconds 0
	}
	EXPECT_EQ(runs, (std::vector<std::string>{"10 01:30", "10 07:30", "10 13:30", "10 19:30", "11 01:30"}));
	EXPECT_EQ(VEXOSchedTaskFree(task), 0);
}

} // namespace

} // namespace vexo::test::backupapi
