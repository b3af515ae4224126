// The key/value form of a task: every field there and back, the defaults, the line feeds, the
// command in Base64, and numbers read as the appliance's 32-bit strtol and strtoul read them.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sched_test.hpp"
#include "vexocore/base64.h"
#include "vexocore/error.h"
#include "vexocore/szhash.h"
#include "vexoscheduler/parm.h"

namespace vexo::test::sched {

namespace {

// Checks the conversion of a task record to a key/value hash and back, along with the name lookups
// for the enumerated fields. Tests build a record with full_task or a hash with required_only, run
// VEXOSchedTaskToHash or VEXOSchedTaskFromHash, and compare the outcome key by key, field by field
// or over the whole record. A HashPtr owns each hash and gives it up briefly to calls that take
// the address of the pointer. The library's error code outlives a call, so checks that depend on
// it usually reset it first.
struct FreeHash {
	void operator()(VLIBSZHASH *h) const { VLIBCSzHashFree(h); }
};
using HashPtr = std::unique_ptr<VLIBSZHASH, FreeHash>;

HashPtr new_hash()
{
	return HashPtr(VLIBCSzHashAlloc(1024));
}

void set(HashPtr &hash, const char *key, const std::string &value)
{
	// The call receives the address of the pointer and can store a different one there. Releasing
	// first means the later reset adopts whatever comes back without freeing the old pointer as
	// well. The helper returns void because ASSERT_GE needs a plain return.
	VLIBSZHASH *h = hash.release();
	ASSERT_GE(VLIBCSzHashSetValue(&h, key, value.c_str()), 0);
	hash.reset(h);
}

std::string get(const HashPtr &hash, const char *key)
{
	const char *v = VLIBCSzHashGetValue(hash.get(), key);
	// The marker keeps an absent key apart from one stored with an empty value, and avoids
	// building a std::string from null.
	return v != nullptr ? v : "<missing>";
}

int to_hash(HashPtr &hash, const VEXO_SCHED_TASK *task)
{
	VLIBSZHASH *h = hash.release();
	const int rc = VEXOSchedTaskToHash(&h, task);
	// Ownership is taken back before the result is returned, so the hash is still freed when the
	// conversion fails.
	hash.reset(h);
	return rc;
}

std::string base64(const std::string &s)
{
	// Every started group of 3 bytes becomes 4 characters, plus one byte for the terminator: 4
	// bytes of input give 4 * (6 / 3) + 1 = 9. The vector starts zeroed, so even an empty input
	// yields a terminated string.
	std::vector<char> out(4 * ((s.size() + 2) / 3) + 1);
	VEXOEncodingBase64Encode(s.data(), s.size(), out.data(), static_cast<int64_t>(out.size()), 0);
	return out.data();
}

// A hash holding only the required keys.
HashPtr required_only(const std::string &cmd = "")
{
	HashPtr h = new_hash();
	// Presence is what counts for these keys: an empty text is accepted, and the numeric ones read
	// it as 0. Only the id gets a value that a test can recognise.
	for (const char *key : {"id", "run hour", "run min", "name", "app", "app name", "action"})
		set(h, key, key == std::string("id") ? "3" : "");
	set(h, "cmd", base64(cmd));
	set(h, "state", "enabled");
	set(h, "type", "daily");
	return h;
}

// A task with a distinct value in every field.
TaskPtr full_task()
{
	TaskPtr t = zeroed_task();
	t->backend = -2;
	t->id = 41;
	// The largest 32-bit value shows a signed conversion at once, as it would come out as -1.
	t->owner = 4294967295u;
	std::strcpy(t->szName, "Nightly copy");
	std::strcpy(t->szNextTriggerTime, "2014-01-05 09:05");
	t->state = VEXO_SCHED_STATE_DISABLED;
	t->type = VEXO_SCHED_TYPE_MONTHLY;
	std::strcpy(t->szWeek, "0101010");
	t->startYear = 2014;
	t->startMonth = 7;
	t->startDay = 31;
	t->runHour = 23;
	t->runMin = 59;
	t->repeatHour = 3;
	t->lastWorkHour = 22;
	std::strcpy(t->szEditDialog, "VEXO.Other.Dialog");
	std::strcpy(t->szEditForm, "form-a");
	// Each flag from here on is the opposite of the default used for a missing key, so a flag lost
	// on the way cannot pass for one that was converted.
	t->simpleEditForm = 1;
	t->listable = 0;
	t->canEditName = 0;
	t->canEditOwner = 0;
	t->canRunAppSameTime = 0;
	t->canRunTaskSameTime = 1;
	t->canRunFromUI = 0;
	t->canDeleteFromUI = 0;
	t->canEditFromUI = 0;
	std::strcpy(t->szApp, "app.id");
	std::strcpy(t->szAppName, "An application");
	std::strcpy(t->szAppArgs, "--all --quiet");
	std::strcpy(t->szAction, "Run the copy");
	std::strcpy(t->szCmd, "cd /volume1 && tar -c . | gzip > /volume2/a.tgz");
	return t;
}

// The offset of the first byte in which two records differ, or the record's size.
size_t first_difference(const VEXO_SCHED_TASK *a, const VEXO_SCHED_TASK *b)
{
	// Comparing raw bytes also covers padding and whatever follows a string's terminator, so both
	// records must start out zeroed. In a failed check the offset points to the field that
	// differs.
	const auto *x = reinterpret_cast<const unsigned char *>(a), *y = reinterpret_cast<const unsigned char *>(b);
	size_t i = 0;
	while (i < sizeof *a && x[i] == y[i])
		i++;
	return i;
}

TEST(TaskHash, EveryStoredFieldGoesThereAndBack)
{
	TaskPtr task = full_task();
	HashPtr hash = new_hash();
	set(hash, "stale", "left from before");
	ASSERT_EQ(to_hash(hash, task.get()), 0);

	EXPECT_EQ(VLIBCSzHashPairCount(hash.get()), 29); // the included rows, nothing else
	// The conversion drops what the hash held before, so it can be reused without old keys leaking
	// into the new task.
	EXPECT_EQ(get(hash, "stale"), "<missing>");
	EXPECT_EQ(get(hash, "backend"), "<missing>");
	EXPECT_EQ(get(hash, "next trigger time"), "<missing>");
	EXPECT_EQ(get(hash, "id"), "41");
	EXPECT_EQ(get(hash, "owner"), "4294967295");
	EXPECT_EQ(get(hash, "state"), "disabled");
	EXPECT_EQ(get(hash, "type"), "monthly");
	EXPECT_EQ(get(hash, "can run task same time"), "1");
	EXPECT_EQ(get(hash, "week"), "0101010");
	EXPECT_EQ(get(hash, "cmd"), base64(task->szCmd));

	// Read back over a task whose unconverted fields must survive.
	TaskPtr back = zeroed_task();
	// These values differ from those in the source task, so a conversion that touched either field
	// would be noticed.
	back->backend = -3;
	std::strcpy(back->szNextTriggerTime, "N/A");
	ASSERT_EQ(VEXOSchedTaskFromHash(back.get(), hash.get()), 0);
	EXPECT_EQ(back->backend, -3);
	EXPECT_STREQ(back->szNextTriggerTime, "N/A");
	// The two fields that do not travel are copied by hand; after that the whole record can be
	// compared in one go.
	back->backend = task->backend;
	std::strcpy(back->szNextTriggerTime, task->szNextTriggerTime);
	EXPECT_EQ(first_difference(back.get(), task.get()), sizeof *task);
}

TEST(TaskHash, LineBreaksBecomeSpacesButTheCommandKeepsThem)
{
	TaskPtr task = full_task();
	std::strcpy(task->szName, "two\nlines\n");
	// Carriage return and line feed are each replaced on their own, so the pair becomes two spaces
	// and the length stays the same.
	std::strcpy(task->szAppArgs, "--a\r\n--b\r");
	std::strcpy(task->szAction, "run\rnow");
	std::strcpy(task->szCmd, "echo one\necho two\n");
	HashPtr hash = new_hash();
	ASSERT_EQ(to_hash(hash, task.get()), 0);
	EXPECT_EQ(get(hash, "name"), "two lines ");
	EXPECT_EQ(get(hash, "app args"), "--a  --b ");
	EXPECT_EQ(get(hash, "action"), "run now");
	// A literal is used here because the base64 helper calls the library's own encoder and could
	// not reveal a change in it.
	EXPECT_EQ(get(hash, "cmd"), "ZWNobyBvbmUKZWNobyB0d28K");

	TaskPtr back = zeroed_task();
	ASSERT_EQ(VEXOSchedTaskFromHash(back.get(), hash.get()), 0);
	// The replacement is one-way: reading back yields the spaces, not the original line breaks.
	EXPECT_STREQ(back->szName, "two lines ");
	EXPECT_STREQ(back->szCmd, "echo one\necho two\n");
}

TEST(TaskHash, CommandsOfEveryLengthReadBack)
{
	// The longest command a task holds has a Base64 form of 21844 characters, longer than the
	// command field itself: it still reads back whole.
	for (size_t len : {size_t{0}, size_t{1}, size_t{12300}, size_t{16383}}) {
		TaskPtr task = full_task();
		const std::string cmd(len, 'q');
		std::strcpy(task->szCmd, cmd.c_str());
		HashPtr hash = new_hash();
		ASSERT_EQ(to_hash(hash, task.get()), 0) << len;
		// For 12300 characters this gives 4 * 4100 = 16400, already more than the 16383 the field
		// can hold, so the decoder cannot use the field as room for the encoded text.
		EXPECT_EQ(get(hash, "cmd").size(), 4 * ((len + 2) / 3)) << len;
		TaskPtr back = zeroed_task();
		ASSERT_EQ(VEXOSchedTaskFromHash(back.get(), hash.get()), 0) << len;
		EXPECT_EQ(std::string(back->szCmd), cmd) << len;
	}

	// A stored command longer than the field is cut to 16383 characters.
	HashPtr hash = required_only(std::string(20000, 'w'));
	TaskPtr back = zeroed_task();
	// Cutting the command is not an error; the call still returns 0.
	ASSERT_EQ(VEXOSchedTaskFromHash(back.get(), hash.get()), 0);
	EXPECT_EQ(std::string(back->szCmd), std::string(16383, 'w'));
}

TEST(TaskHash, ABadBase64CommandFails)
{
	// In order: a length that is no multiple of four, padding in the middle, an embedded space,
	// and characters outside the alphabet.
	for (const char *bad : {"ZWNobw", "ZW=obw==", "ZWNo bw==", "****"}) {
		HashPtr hash = required_only();
		set(hash, "cmd", bad);
		TaskPtr back = zeroed_task();
		VLIBCErrSet(0);
		EXPECT_EQ(VEXOSchedTaskFromHash(back.get(), hash.get()), -1) << bad;
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_MALFORMED) << bad;
	}
}

TEST(TaskHash, MissingKeysTakeTheirDefaultsOrFail)
{
	HashPtr hash = required_only("ls");
	TaskPtr task = zeroed_task();
	ASSERT_EQ(VEXOSchedTaskFromHash(task.get(), hash.get()), 0);
	EXPECT_EQ(task->id, 3);
	// The record was zeroed, so the nonzero values below can only be defaults written by the call.
	EXPECT_EQ(task->owner, 0u);
	EXPECT_STREQ(task->szWeek, "1111111");
	EXPECT_STREQ(task->szEditDialog, "VEXO.QRT.TaskScheduler.EditDialog");
	EXPECT_STREQ(task->szEditForm, "");
	EXPECT_STREQ(task->szAppArgs, "");
	EXPECT_EQ(task->startYear, 2012u);
	EXPECT_EQ(task->startMonth, 1u);
	EXPECT_EQ(task->startDay, 1u);
	EXPECT_EQ(task->repeatHour, 0u);
	EXPECT_EQ(task->lastWorkHour, 0u);
	EXPECT_EQ(task->listable, 1);
	EXPECT_EQ(task->canEditName, 1);
	EXPECT_EQ(task->canEditOwner, 1);
	EXPECT_EQ(task->canRunFromUI, 1);
	EXPECT_EQ(task->canDeleteFromUI, 1);
	EXPECT_EQ(task->canEditFromUI, 1);
	EXPECT_EQ(task->canRunAppSameTime, 1);
	EXPECT_EQ(task->canRunTaskSameTime, 0);
	EXPECT_EQ(task->simpleEditForm, 0);
	EXPECT_STREQ(task->szCmd, "ls");

	// One key at a time is removed from an otherwise complete hash, which ties each failure to
	// that key.
	for (const char *key : {"id", "run hour", "run min", "name", "app", "app name", "action", "cmd", "state", "type"}) {
		HashPtr h = required_only();
		ASSERT_NE(VLIBCSzHashRemoveKey(h.get(), key), nullptr);
		TaskPtr t = zeroed_task();
		VLIBCErrSet(0);
		EXPECT_EQ(VEXOSchedTaskFromHash(t.get(), h.get()), -1) << key;
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NOT_FOUND) << key;
	}
}

TEST(TaskHash, EnumeratedNamesOutsideTheirListLeaveTheField)
{
	HashPtr hash = required_only();
	set(hash, "state", "Enabled"); // names compare exactly
	set(hash, "type", "hourly");
	TaskPtr task = zeroed_task();
	// Both fields are preset to values the two texts could not be mistaken for; an unknown name
	// keeps them and the call still succeeds.
	task->state = VEXO_SCHED_STATE_NOTEXISTED;
	task->type = VEXO_SCHED_TYPE_YEARLY;
	ASSERT_EQ(VEXOSchedTaskFromHash(task.get(), hash.get()), 0);
	EXPECT_EQ(task->state, VEXO_SCHED_STATE_NOTEXISTED);
	EXPECT_EQ(task->type, VEXO_SCHED_TYPE_YEARLY);

	// The task still holds yearly (4) when "once" (0) is read, and each later name differs from
	// the one before, so a value left over from the previous pass cannot satisfy the check.
	for (const auto &[name, value] : std::vector<std::pair<const char *, int>>{
		     {"once", 0}, {"daily", 1}, {"weekly", 2}, {"monthly", 3}, {"yearly", 4}}) {
		set(hash, "type", name);
		ASSERT_EQ(VEXOSchedTaskFromHash(task.get(), hash.get()), 0);
		EXPECT_EQ(task->type, value) << name;
	}
	set(hash, "state", "NotExisted");
	ASSERT_EQ(VEXOSchedTaskFromHash(task.get(), hash.get()), 0);
	EXPECT_EQ(task->state, VEXO_SCHED_STATE_NOTEXISTED);

	// A value without a name is left out of the hash.
	task->state = 7;
	HashPtr out = new_hash();
	// A state outside the list does not fail the conversion; only its key is dropped.
	ASSERT_EQ(to_hash(out, task.get()), 0);
	EXPECT_EQ(get(out, "state"), "<missing>");
	EXPECT_EQ(get(out, "type"), "yearly");
}

// Numbers read as on the appliance, whose long has 32 bits: out-of-range texts saturate.
TEST(TaskHash, NumbersReadAsA32BitStrtolAndStrtoulReadThem)
{
	const struct {
		const char *text;
		int32_t id;
	} signedRows[] = {
		{"12", 12},
		{"12abc", 12}, // trailing characters are ignored
		{"-1", -1},
		{"  +7", 7},
		{"", 0},
		{"x", 0},
		{"2147483647", INT32_MAX},
		{"2147483648", INT32_MAX},
		{"4294967295", INT32_MAX}, // not -1, which would make it a new task
		{"99999999999999999999999", INT32_MAX},
		{"-2147483648", INT32_MIN},
		{"-2147483649", INT32_MIN},
		{"-99999999999999999999999", INT32_MIN},
	};
	for (const auto &r : signedRows) {
		HashPtr hash = required_only();
		set(hash, "id", r.text);
		TaskPtr task = zeroed_task();
		ASSERT_EQ(VEXOSchedTaskFromHash(task.get(), hash.get()), 0) << r.text;
		EXPECT_EQ(task->id, r.id) << r.text;
	}

	// Unlike the id, these fields reject unread trailing text. A minus sign negates modulo 2^32,
	// so -4294967295 becomes 4294967296 - 4294967295 = 1, while a magnitude that does not fit
	// saturates before any negation.
	const struct {
		const char *text;
		uint32_t owner;
		int rc;
	} unsignedRows[] = {
		{"1026", 1026, 0},
		{"4294967295", 4294967295u, 0},
		{"4294967296", 4294967295u, 0},
		{"18446744073709551615", 4294967295u, 0},
		{"18446744073709551616", 4294967295u, 0},
		{"-1", 4294967295u, 0}, // negated in 32 bits
		{"-4294967295", 1, 0},
		{"-4294967296", 4294967295u, 0},
		{" 5", 5, 0},
		{"", 0, 0},
		{"12x", 12, -1}, // stored, but the call fails
		{"5 ", 5, -1},
		{"x", 0, -1},
	};
	for (const auto &r : unsignedRows) {
		HashPtr hash = required_only();
		set(hash, "owner", r.text);
		TaskPtr task = zeroed_task();
		VLIBCErrSet(0);
		EXPECT_EQ(VEXOSchedTaskFromHash(task.get(), hash.get()), r.rc) << r.text;
		// The field is checked for failing rows too, because the number read so far is stored
		// before the error is reported.
		EXPECT_EQ(task->owner, r.owner) << r.text;
		if (r.rc != 0) {
			EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_MALFORMED) << r.text;
		}
	}

	// The start year follows the same rule as the owner: the leading digits are stored and the
	// call fails.
	HashPtr hash = required_only();
	set(hash, "start year", "2014a");
	TaskPtr task = zeroed_task();
	EXPECT_EQ(VEXOSchedTaskFromHash(task.get(), hash.get()), -1);
	EXPECT_EQ(task->startYear, 2014u);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_MALFORMED);
}

TEST(TaskHash, EnumListsAndBadArguments)
{
	EXPECT_STREQ(VEXOSchedEnumNameGet(VEXOSchedStateList, 2), "NotExisted");
	EXPECT_STREQ(VEXOSchedEnumNameGet(VEXOSchedTypeList, 4), "yearly");
	EXPECT_EQ(VEXOSchedEnumValueGet(VEXOSchedTypeList, "weekly"), 2);
	EXPECT_EQ(VEXOSchedEnumValueGet(VEXOSchedStateList, "disabled"), 0);

	VLIBCErrSet(0);
	EXPECT_EQ(VEXOSchedEnumNameGet(VEXOSchedStateList, 3), nullptr);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NOT_FOUND);
	VLIBCErrSet(0);
	// Names are case-sensitive here as well, and an unknown one gives a different error code from
	// a null argument.
	EXPECT_EQ(VEXOSchedEnumValueGet(VEXOSchedTypeList, "Daily"), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NOT_FOUND);
	VLIBCErrSet(0);
	EXPECT_EQ(VEXOSchedEnumNameGet(nullptr, 0), nullptr);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	VLIBCErrSet(0);
	EXPECT_EQ(VEXOSchedEnumValueGet(VEXOSchedTypeList, nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);

	TaskPtr task = full_task();
	HashPtr hash = new_hash();
	// A valid address holding a null hash is a separate case from a null address; both are
	// refused.
	VLIBSZHASH *none = nullptr;
	EXPECT_EQ(VEXOSchedTaskToHash(nullptr, task.get()), -1);
	EXPECT_EQ(VEXOSchedTaskToHash(&none, task.get()), -1);
	EXPECT_EQ(to_hash(hash, nullptr), -1);
	EXPECT_EQ(VEXOSchedTaskFromHash(nullptr, hash.get()), -1);
	EXPECT_EQ(VEXOSchedTaskFromHash(task.get(), nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

} // namespace

} // namespace vexo::test::sched
