// The setters and getters of the task record, table by table: the flag rule, numbers stored
// unchanged, text truncation, zero buffer sizes and NULL arguments.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "sched_test.hpp"
#include "vexocore/error.h"
#include "vexoschedgetter.h"
#include "vexoschedsetter.h"

namespace vexo::test::sched {

namespace {

using IntSetter = int (*)(VEXO_SCHED_TASK *, int);
using IntGetter = int (*)(int *, const VEXO_SCHED_TASK *);
using TextSetter = int (*)(VEXO_SCHED_TASK *, const char *);
using TextGetter = int (*)(char *, size_t, const VEXO_SCHED_TASK *);

// One row pairs a setter and getter with the record field behind them. The member pointer lets the
// test read and write the field directly, so a setter and getter that were wrong in the same way
// could not hide each other. The name serves the failure messages.
struct FlagCase {
	const char *name;
	IntSetter set;
	IntGetter get;
	int32_t VEXO_SCHED_TASK::*field;
};

// The Enabled row works on state, which holds more than a flag: its value 2 is a state of its own,
// so that field gets an extra check after the table loop.
const FlagCase kFlags[] = {
	{"Enabled", VEXOSchedCTaskSetEnabled, VEXOSchedCTaskIsEnabled, &VEXO_SCHED_TASK::state},
	{"Listable", VEXOSchedCTaskSetListable, VEXOSchedCTaskGetListable, &VEXO_SCHED_TASK::listable},
	{"CanEditName", VEXOSchedCTaskSetCanEditName, VEXOSchedCTaskGetCanEditName, &VEXO_SCHED_TASK::canEditName},
	{"CanEditOwner", VEXOSchedCTaskSetCanEditOwner, VEXOSchedCTaskGetCanEditOwner, &VEXO_SCHED_TASK::canEditOwner},
	{"SimpleEditForm", VEXOSchedCTaskSetSimpleEditForm, VEXOSchedCTaskGetSimpleEditForm, &VEXO_SCHED_TASK::simpleEditForm},
	{"CanRunAppSameTime", VEXOSchedCTaskSetCanRunAppSameTime, VEXOSchedCTaskGetCanRunAppSameTime,
		&VEXO_SCHED_TASK::canRunAppSameTime},
	{"CanRunTaskSameTime", VEXOSchedCTaskSetCanRunTaskSameTime, VEXOSchedCTaskGetCanRunTaskSameTime,
		&VEXO_SCHED_TASK::canRunTaskSameTime},
	{"CanRunFromUI", VEXOSchedCTaskSetCanRunFromUI, VEXOSchedCTaskGetCanRunFromUI, &VEXO_SCHED_TASK::canRunFromUI},
	{"CanDeleteFromUI", VEXOSchedCTaskSetCanDeleteFromUI, VEXOSchedCTaskGetCanDeleteFromUI, &VEXO_SCHED_TASK::canDeleteFromUI},
	{"CanEditFromUI", VEXOSchedCTaskSetCanEditFromUI, VEXOSchedCTaskGetCanEditFromUI, &VEXO_SCHED_TASK::canEditFromUI},
};

// Each flag is tested in two directions: through the setter, where the stored field must already
// be 0 or 1, and by a raw write of 2, where the getter must do the reduction itself.
TEST(TaskAccessors, FlagsHoldExactlyOneOrZero)
{
	auto task = zeroed_task();
	for (const auto &c : kFlags) {
		// {value set, stored}: only exactly 1 sets the flag.
		const struct {
			// A value such as 2 or -1 is no error: the setter returns 0 and stores 0. Code that
			// passes a general nonzero "true" therefore clears the flag.
			int in, stored;
		} rows[] = {{1, 1}, {2, 0}, {0, 0}, {-1, 0}, {INT_MAX, 0}};
		for (const auto &r : rows) {
			ASSERT_EQ(c.set(task.get(), r.in), 0) << c.name;
			EXPECT_EQ(task.get()->*c.field, r.stored) << c.name << " " << r.in;
			// No flag can read as -7, so a getter that returned 0 without writing its output would
			// be caught.
			int got = -7;
			ASSERT_EQ(c.get(&got, task.get()), 0) << c.name;
			EXPECT_EQ(got, r.stored) << c.name << " " << r.in;
		}
		// A field written otherwise reads as set only when it is exactly 1.
		task.get()->*c.field = 2;
		int got = -7;
		ASSERT_EQ(c.get(&got, task.get()), 0);
		EXPECT_EQ(got, 0) << c.name;
	}
	// State 2 is "NotExisted": not enabled.
	task->state = VEXO_SCHED_STATE_NOTEXISTED;
	int enabled = -1;
	ASSERT_EQ(VEXOSchedCTaskIsEnabled(&enabled, task.get()), 0);
	EXPECT_EQ(enabled, 0);
}

// A setter and getter pair of a number field.
template <class T>
struct NumberCase {
	// All three members share T, so a setter, getter and field of differing types do not compile
	// as one row.
	const char *name;
	int (*set)(VEXO_SCHED_TASK *, T);
	int (*get)(T *, const VEXO_SCHED_TASK *);
	T VEXO_SCHED_TASK::*field;
};

// T is deduced from both the table and the value list, so the literals must match the field type
// exactly: a uint32_t table needs 0u, since a plain 0 would make the deduction fail.
template <class T, size_t N>
void expect_unchanged(const NumberCase<T> (&cases)[N], std::initializer_list<T> values)
{
	// One record serves all cases. That works because each value is set and read back before the
	// next one is stored.
	auto task = zeroed_task();
	for (const auto &c : cases)
		for (T v : values) {
			ASSERT_EQ(c.set(task.get(), v), 0);
			EXPECT_EQ(task.get()->*c.field, v) << c.name;
			// 7 is in neither value list, so an output left unwritten cannot pass for the right
			// answer.
			T got = 7;
			ASSERT_EQ(c.get(&got, task.get()), 0);
			EXPECT_EQ(got, v) << c.name;
		}
}

TEST(TaskAccessors, NumbersAreStoredAndDeliveredUnchanged)
{
	const NumberCase<int> ints[] = {
		{"ID", VEXOSchedCTaskSetID, VEXOSchedCTaskGetID, &VEXO_SCHED_TASK::id},
		{"Backend", VEXOSchedCTaskSetBackend, VEXOSchedCTaskGetBackend, &VEXO_SCHED_TASK::backend},
	};
	// The extremes and the negative values show that neither field is clamped or treated as
	// unsigned.
	expect_unchanged(ints, {0, -1, -3, 42, INT_MIN, INT_MAX});

	const NumberCase<uint32_t> uints[] = {
		{"Owner", VEXOSchedCTaskSetOwner, VEXOSchedCTaskGetOwner, &VEXO_SCHED_TASK::owner},
		{"StartYear", VEXOSchedCTaskSetStartYear, VEXOSchedCTaskGetStartYear, &VEXO_SCHED_TASK::startYear},
		{"StartMonth", VEXOSchedCTaskSetStartMonth, VEXOSchedCTaskGetStartMonth, &VEXO_SCHED_TASK::startMonth},
		{"StartDay", VEXOSchedCTaskSetStartDay, VEXOSchedCTaskGetStartDay, &VEXO_SCHED_TASK::startDay},
		{"RunHour", VEXOSchedCTaskSetRunHour, VEXOSchedCTaskGetRunHour, &VEXO_SCHED_TASK::runHour},
		{"RunMin", VEXOSchedCTaskSetRunMin, VEXOSchedCTaskGetRunMin, &VEXO_SCHED_TASK::runMin},
		{"RepeatHour", VEXOSchedCTaskSetRepeatHour, VEXOSchedCTaskGetRepeatHour, &VEXO_SCHED_TASK::repeatHour},
		{"LastWorkHour", VEXOSchedCTaskSetLastWorkHour, VEXOSchedCTaskGetLastWorkHour, &VEXO_SCHED_TASK::lastWorkHour},
	};
	// 4294967295 must come back even from a month or a minute field: these setters check no range,
	// so a caller has to bring valid values.
	expect_unchanged(uints, {0u, 1u, 59u, 2014u, 4294967295u});
}

TEST(TaskAccessors, TypeSettersAndPredicates)
{
	auto task = zeroed_task();
	// The order matters here and in predicates below: index t stands for the setter, its predicate
	// and the number stored in type, so both tables must follow the numeric values 0 to 4.
	int (*const setters[])(VEXO_SCHED_TASK *) = {VEXOSchedCTaskSetTypeOnce, VEXOSchedCTaskSetTypeDaily,
		VEXOSchedCTaskSetTypeWeekly, VEXOSchedCTaskSetTypeMonthly, VEXOSchedCTaskSetTypeYearly};
	const IntGetter predicates[] = {VEXOSchedCTaskIsTypeOnce, VEXOSchedCTaskIsTypeDaily, VEXOSchedCTaskIsTypeWeekly,
		VEXOSchedCTaskIsTypeMonthly, VEXOSchedCTaskIsTypeYearly};
	for (int t = 0; t < 5; t++) {
		ASSERT_EQ(setters[t](task.get()), 0);
		EXPECT_EQ(task->type, t);
		// All five predicates are asked after each setter, so a predicate that also answered 1 for
		// a neighbouring type would fail. With t = 2 the answers must be 0, 0, 1, 0, 0.
		for (int p = 0; p < 5; p++) {
			int got = -1;
			ASSERT_EQ(predicates[p](&got, task.get()), 0);
			EXPECT_EQ(got, p == t ? 1 : 0) << t << " " << p;
		}
	}

	// The output starts as the opposite of what is expected: 0 before the answer 1, and then that
	// 1 before the answer 0. An unwritten output would fail both times.
	int isNew = 0;
	task->id = -1;
	ASSERT_EQ(VEXOSchedCTaskIsNew(&isNew, task.get()), 0);
	EXPECT_EQ(isNew, 1);
	// Zero is an ordinary id. A zeroed record therefore does not count as new until its id is set
	// to -1.
	task->id = 0;
	ASSERT_EQ(VEXOSchedCTaskIsNew(&isNew, task.get()), 0);
	EXPECT_EQ(isNew, 0);
}

struct TextCase {
	const char *name;
	TextSetter set;
	TextGetter get;
	// The text fields are arrays of different lengths and so of different types, which one member
	// pointer type cannot cover. A function returning char * can.
	char *(*field)(VEXO_SCHED_TASK *);
	// The whole array, terminator included, so the longest text that fits has size - 1 characters.
	size_t size;
};

// Name is pasted into both accessor names, while f is the field, which may be called otherwise, as
// with Command and szCmd. The lambda captures nothing and so converts to the plain function
// pointer in field.
#define TEXT_CASE(Name, f) \
	{#Name, VEXOSchedCTaskSet##Name, VEXOSchedCTaskGet##Name, [](VEXO_SCHED_TASK *t) { return t->f; }, \
		sizeof(VEXO_SCHED_TASK::f)}

const TextCase kTexts[] = {
	TEXT_CASE(Name, szName),
	TEXT_CASE(EditDialog, szEditDialog),
	TEXT_CASE(EditForm, szEditForm),
	TEXT_CASE(App, szApp),
	TEXT_CASE(AppName, szAppName),
	TEXT_CASE(AppArgs, szAppArgs),
	TEXT_CASE(Week, szWeek),
	TEXT_CASE(Command, szCmd),
	TEXT_CASE(Action, szAction),
};

TEST(TaskAccessors, TextsAreCutToTheFieldAndToTheBuffer)
{
	auto task = zeroed_task();
	// This pins the size of the command field. The long text below must stay longer than it, or
	// the cut would no longer be exercised there.
	EXPECT_EQ(sizeof task->szCmd, 16384u);
	const std::string longText(20000, 'c');
	for (const auto &c : kTexts) {
		ASSERT_EQ(c.set(task.get(), longText.c_str()), 0) << c.name;
		// The setter cuts silently and still returns 0. For szCmd, 16383 of the 20000 characters
		// remain, followed by the terminator.
		EXPECT_EQ(std::string(c.field(task.get())), longText.substr(0, c.size - 1)) << c.name;

		ASSERT_EQ(c.set(task.get(), "Backup"), 0);
		char buf[16];
		std::memset(buf, 'x', sizeof buf);
		// Size 5 leaves room for four characters and the terminator, so "Backup" becomes "Back"
		// and the call still succeeds. The filler at index 5 shows that nothing was written past
		// the given size.
		ASSERT_EQ(c.get(buf, 5, task.get()), 0) << c.name;
		EXPECT_STREQ(buf, "Back") << c.name;
		EXPECT_EQ(buf[5], 'x') << c.name;
		ASSERT_EQ(c.get(buf, sizeof buf, task.get()), 0);
		EXPECT_STREQ(buf, "Backup");
		// A size of 1 is valid and has room for the terminator alone, unlike the size 0 refused
		// below.
		ASSERT_EQ(c.get(buf, 1, task.get()), 0);
		EXPECT_STREQ(buf, "");

		// A zero size is refused and the buffer left alone.
		std::memset(buf, 'x', sizeof buf);
		VLIBCErrSet(0);
		EXPECT_EQ(c.get(buf, 0, task.get()), -1) << c.name;
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
		EXPECT_EQ(buf[0], 'x');

		// An empty text is a valid value that clears the field, in contrast to a NULL text, which
		// is refused.
		ASSERT_EQ(c.set(task.get(), ""), 0);
		EXPECT_STREQ(c.field(task.get()), "");
	}

	// The next trigger time is computed, never set from outside: a getter only.
	std::strcpy(task->szNextTriggerTime, "2014-01-05 09:05");
	char buf[32];
	ASSERT_EQ(VEXOSchedCTaskGetNextTriggerTime(buf, sizeof buf, task.get()), 0);
	EXPECT_STREQ(buf, "2014-01-05 09:05");
}

TEST(TaskAccessors, AnUnterminatedFieldIsReadNoFurtherThanItsArray)
{
	auto task = zeroed_task();
	// The fill covers the terminator's place too, so the array holds eight characters and no end
	// mark.
	std::memset(task->szWeek, '1', sizeof task->szWeek);
	task->szEditDialog[0] = 'z'; // the field after szWeek's array in memory order
	char buf[64];
	ASSERT_EQ(VEXOSchedCTaskGetWeek(buf, sizeof buf, task.get()), 0);
	// Eight ones and no 'z': the getter stops at the array's end and terminates the output itself.
	EXPECT_STREQ(buf, "11111111");
}

// Every accessor refuses a NULL task, getters a NULL output, text setters a NULL text.
TEST(TaskAccessors, NullArgumentsAreRefused)
{
	auto task = zeroed_task();
	// The accessor call is evaluated as the argument, before this body runs, so the error read
	// here is the one that call recorded. Resetting it to 0 afterwards keeps a stale code from
	// satisfying the next check.
	const auto refused = [](int rc, const char *what) {
		EXPECT_EQ(rc, -1) << what;
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM) << what;
		VLIBCErrSet(0);
	};
	int i = 0;
	uint32_t u = 0;
	char buf[8];
	for (const auto &c : kFlags) {
		// The other arguments are valid in each of these calls, so the NULL is the sole reason for
		// a refusal.
		refused(c.set(nullptr, 1), c.name);
		refused(c.get(nullptr, task.get()), c.name);
		refused(c.get(&i, nullptr), c.name);
	}
	for (const auto &c : kTexts) {
		refused(c.set(nullptr, "x"), c.name);
		refused(c.set(task.get(), nullptr), c.name);
		refused(c.get(nullptr, sizeof buf, task.get()), c.name);
		refused(c.get(buf, sizeof buf, nullptr), c.name);
	}
	refused(VEXOSchedCTaskSetTypeOnce(nullptr), "SetTypeOnce");
	refused(VEXOSchedCTaskSetTypeYearly(nullptr), "SetTypeYearly");
	refused(VEXOSchedCTaskIsTypeDaily(nullptr, task.get()), "IsTypeDaily");
	refused(VEXOSchedCTaskIsNew(&i, nullptr), "IsNew");
	refused(VEXOSchedCTaskSetID(nullptr, 1), "SetID");
	refused(VEXOSchedCTaskGetID(nullptr, task.get()), "GetID");
	refused(VEXOSchedCTaskGetID(&i, nullptr), "GetID task");
	refused(VEXOSchedCTaskSetOwner(nullptr, 1), "SetOwner");
	refused(VEXOSchedCTaskGetOwner(nullptr, task.get()), "GetOwner");
	refused(VEXOSchedCTaskGetLastWorkHour(&u, nullptr), "GetLastWorkHour");
	refused(VEXOSchedCTaskGetNextTriggerTime(buf, sizeof buf, nullptr), "GetNextTriggerTime");

	// The failure is recorded in the name of the header that declares the accessor.
	VEXOSchedCTaskSetName(nullptr, "x");
	// The name belongs to the latest failure, so each check must directly follow its failing call.
	// The second call fails on its zero size rather than on a NULL, and must replace the setter
	// header's name.
	EXPECT_STREQ(VLIBCErrorGetFile(), "vexoschedsetter.h");
	VEXOSchedCTaskGetName(buf, 0, task.get());
	EXPECT_STREQ(VLIBCErrorGetFile(), "vexoschedgetter.h");
}

} // namespace

} // namespace vexo::test::sched
