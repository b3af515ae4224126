// When a task runs next, in UTC and in a zone with daylight saving time, and the date and time
// utilities it stands on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "sched_test.hpp"
#include "vexocore/error.h"
#include "vexoscheduler/date.h"

namespace vexo::test::sched {

namespace {

// The instant of a local date and time in the current zone.
time_t local_time(int y, int mo, int d, int h, int mi)
{
	// Zeroing also sets the seconds, so the result lies on a full minute.
	struct tm t = {};
	// struct tm counts years from 1900 and months from 0: July 2014 becomes 114 and 6.
	t.tm_year = y - 1900;
	t.tm_mon = mo - 1;
	t.tm_mday = d;
	t.tm_hour = h;
	t.tm_min = mi;
	// With -1, mktime works out itself whether daylight saving time is in force. A 0 would read
	// 10:00 on a July day in Berlin as standard time and give an instant one hour too late.
	t.tm_isdst = -1;
	// The result depends on the zone in force, so use_zone has to run before this function.
	return std::mktime(&t);
}

// Changes the zone of the whole process, so it stays in force for later code until it is set
// again. tzset makes the C library take up the new TZ value.
void use_zone(const char *zone)
{
	::setenv("TZ", zone, 1);
	::tzset();
}

// Months count from 1 here, unlike in struct tm; local_time does the conversion.
struct Ymdhm {
	int y, mo, d, h, mi;
};

// With run time 8:15, repeatHour 4 and lastWorkHour 20, the slots of a day are 8:15, 12:15, 16:15
// and 20:15. The last work hour is inclusive and compared by hour, so the slot at 20:15 still
// counts.
struct Schedule {
	int type;
	const char *week;
	unsigned startYear, startMonth, startDay;
	unsigned runHour, runMin, repeatHour, lastWorkHour;
};

// now and next are both local times, which is why the same rows can hold in each zone the tests
// run in.
struct Case {
	const char *what;
	Schedule s;
	Ymdhm now;
	// 1 means a run was found and next is compared; 0 means that no run follows, and next is left
	// empty.
	int rc;
	Ymdhm next;
	int weekday; // -1: not checked
};

constexpr int ONCE = VEXO_SCHED_TYPE_ONCE, DAILY = VEXO_SCHED_TYPE_DAILY, WEEKLY = VEXO_SCHED_TYPE_WEEKLY,
	      MONTHLY = VEXO_SCHED_TYPE_MONTHLY, YEARLY = VEXO_SCHED_TYPE_YEARLY;

// July dates have daylight saving time in force in Berlin; 4 July 2014 is a Friday.
const Case kCases[] = {
	{"daily before its time", {DAILY, "1111111", 2012, 1, 1, 10, 0, 0, 0}, {2014, 7, 4, 9, 59}, 1, {2014, 7, 4, 10, 0}, 5},
	{"daily at its time: strictly later", {DAILY, "1111111", 2012, 1, 1, 10, 0, 0, 0}, {2014, 7, 4, 10, 0}, 1,
		{2014, 7, 5, 10, 0}, 6},
	{"repeated: the next slot", {DAILY, "", 2012, 1, 1, 8, 15, 4, 20}, {2014, 7, 4, 13, 0}, 1, {2014, 7, 4, 16, 15}, 5},
	{"repeated: at a slot", {DAILY, "", 2012, 1, 1, 8, 15, 4, 20}, {2014, 7, 4, 8, 15}, 1, {2014, 7, 4, 12, 15}, 5},
	{"repeated: after the last slot", {DAILY, "", 2012, 1, 1, 8, 15, 4, 20}, {2014, 7, 4, 20, 16}, 1, {2014, 7, 5, 8, 15}, 6},
	{"repeated: a last work hour before the run hour", {DAILY, "", 2012, 1, 1, 20, 0, 2, 5}, {2014, 7, 4, 20, 30}, 1,
		{2014, 7, 5, 20, 0}, -1},
	{"repeated every hour: at most 32 slots", {DAILY, "", 2012, 1, 1, 0, 5, 1, 23}, {2014, 7, 4, 22, 30}, 1,
		{2014, 7, 4, 23, 5}, -1},
	{"daily from a future start date still runs today", {DAILY, "", 2030, 1, 1, 12, 0, 0, 0}, {2014, 7, 4, 9, 0}, 1,
		{2014, 7, 4, 12, 0}, -1},
	{"late evening in summer stays on its day", {DAILY, "", 2012, 1, 1, 23, 30, 0, 0}, {2014, 7, 10, 23, 45}, 1,
		{2014, 7, 11, 23, 30}, 5},
	{"late evening at its time", {DAILY, "", 2012, 1, 1, 23, 30, 0, 0}, {2014, 7, 10, 23, 30}, 1, {2014, 7, 11, 23, 30}, 5},
	{"month end in summer", {DAILY, "", 2012, 1, 1, 23, 59, 0, 0}, {2014, 7, 31, 23, 59}, 1, {2014, 8, 1, 23, 59}, 5},
	{"year end", {DAILY, "", 2012, 1, 1, 0, 0, 0, 0}, {2014, 12, 31, 23, 0}, 1, {2015, 1, 1, 0, 0}, 4},
	{"across the spring change", {DAILY, "", 2012, 1, 1, 2, 30, 0, 0}, {2014, 3, 29, 3, 0}, 1, {2014, 3, 30, 2, 30}, 0},
	{"across the autumn change", {DAILY, "", 2012, 1, 1, 2, 30, 0, 0}, {2014, 10, 25, 23, 0}, 1, {2014, 10, 26, 2, 30}, 0},

	{"weekly on its day before its time", {WEEKLY, "0000010", 2012, 1, 1, 22, 0, 0, 0}, {2014, 7, 4, 21, 0}, 1,
		{2014, 7, 4, 22, 0}, 5},
	{"weekly on its day after its time", {WEEKLY, "0000010", 2012, 1, 1, 22, 0, 0, 0}, {2014, 7, 4, 23, 0}, 1,
		{2014, 7, 11, 22, 0}, 5},
	{"weekly: the next selected day wraps to Sunday", {WEEKLY, "1000010", 2012, 1, 1, 8, 0, 0, 0}, {2014, 7, 5, 9, 0}, 1,
		{2014, 7, 6, 8, 0}, 0},
	{"weekly on a day not selected", {WEEKLY, "0100000", 2012, 1, 1, 23, 0, 0, 0}, {2014, 7, 4, 1, 0}, 1,
		{2014, 7, 7, 23, 0}, 1},
	{"weekly selecting no day", {WEEKLY, "0000000", 2012, 1, 1, 8, 0, 0, 0}, {2014, 7, 4, 1, 0}, 1, {2014, 7, 12, 8, 0}, 6},
	{"weekly with an empty week string", {WEEKLY, "", 2012, 1, 1, 8, 0, 0, 0}, {2014, 7, 4, 1, 0}, 1, {2014, 7, 12, 8, 0}, 6},

	{"monthly on day 31 from 10 April: 31 April is 1 May", {MONTHLY, "", 2014, 1, 31, 6, 30, 0, 0}, {2014, 4, 10, 12, 0}, 1,
		{2014, 5, 1, 6, 30}, 4},
	{"monthly on its day before its time", {MONTHLY, "", 2014, 1, 10, 22, 0, 0, 0}, {2014, 7, 10, 21, 0}, 1,
		{2014, 7, 10, 22, 0}, 4},
	{"monthly on its day after its time", {MONTHLY, "", 2014, 1, 10, 22, 0, 0, 0}, {2014, 7, 10, 23, 0}, 1,
		{2014, 8, 10, 22, 0}, 0},
	{"monthly after its day", {MONTHLY, "", 2014, 1, 5, 22, 0, 0, 0}, {2014, 12, 10, 23, 0}, 1, {2015, 1, 5, 22, 0}, 1},
	{"monthly before its start", {MONTHLY, "", 2015, 3, 5, 7, 0, 0, 0}, {2014, 7, 4, 1, 0}, 1, {2015, 3, 5, 7, 0}, 0},

	{"once in the past", {ONCE, "", 2014, 7, 3, 10, 0, 0, 0}, {2014, 7, 4, 1, 0}, 0, {}, -1},
	{"once today, its time passed", {ONCE, "", 2014, 7, 4, 10, 0, 0, 0}, {2014, 7, 4, 10, 0}, 0, {}, -1},
	{"once today before its time", {ONCE, "", 2014, 7, 4, 23, 30, 0, 0}, {2014, 7, 4, 10, 0}, 1, {2014, 7, 4, 23, 30}, 5},
	{"once in the future: the weekday is not worked out", {ONCE, "", 2014, 8, 1, 9, 5, 0, 0}, {2014, 7, 4, 10, 0}, 1,
		{2014, 8, 1, 9, 5}, 0},

	{"yearly on 29 February in a common year: 1 March", {YEARLY, "", 2012, 2, 29, 12, 0, 0, 0}, {2013, 3, 10, 12, 0}, 1,
		{2014, 3, 1, 12, 0}, 6},
	{"yearly on 29 February, earlier in a common year", {YEARLY, "", 2012, 2, 29, 12, 0, 0, 0}, {2013, 2, 10, 12, 0}, 1,
		{2013, 3, 1, 12, 0}, 5},
	{"yearly on its day after its time", {YEARLY, "", 2012, 7, 4, 8, 0, 0, 0}, {2014, 7, 4, 9, 0}, 1, {2015, 7, 4, 8, 0}, 6},
	{"yearly on its day before its time", {YEARLY, "", 2012, 7, 4, 8, 0, 4, 16}, {2014, 7, 4, 9, 0}, 1, {2014, 7, 4, 12, 0}, 5},
	{"yearly later in its month", {YEARLY, "", 2012, 7, 1, 8, 0, 0, 0}, {2014, 7, 4, 9, 0}, 1, {2015, 7, 1, 8, 0}, 3},
	{"yearly earlier in the year", {YEARLY, "", 2012, 12, 24, 18, 0, 0, 0}, {2014, 7, 4, 9, 0}, 1, {2014, 12, 24, 18, 0}, 3},

	{"a type this library does not know", {7, "", 2012, 1, 1, 10, 0, 0, 0}, {2014, 7, 4, 9, 0}, 0, {}, -1},
};

// The parameter is the name of the zone. Each test in this fixture runs with that zone set before
// its body starts, as local_time requires, and hands UTC back afterwards.
class NextRun : public ::testing::TestWithParam<const char *> {
protected:
	void SetUp() override { use_zone(GetParam()); }
	void TearDown() override { use_zone("UTC"); }
};

TEST_P(NextRun, Schedules)
{
	for (const auto &c : kCases) {
		auto task = zeroed_task();
		task->type = c.s.type;
		// A week string selects days from Sunday on: "0000010" is Friday. If no day is selected, a
		// run is still reported, eight days ahead: from Friday 4 July to Saturday 12 July.
		std::strcpy(task->szWeek, c.s.week);
		// The start date does not hold back a daily task: the row starting in 2030 still runs on 4
		// July 2014. A monthly task does wait for its start.
		task->startYear = c.s.startYear;
		task->startMonth = c.s.startMonth;
		// A day the month lacks rolls over into the next month instead of being skipped: day 31
		// seen from 10 April gives 1 May, and 29 February in a common year gives 1 March.
		task->startDay = c.s.startDay;
		task->runHour = c.s.runHour;
		task->runMin = c.s.runMin;
		// With 0 there is one run a day. Otherwise slots follow until the last work hour. If that
		// hour is before the run hour, as with 20:00 and 5, just the first slot remains, so at
		// 20:30 the next run is at 20:00 on the following day.
		task->repeatHour = c.s.repeatHour;
		task->lastWorkHour = c.s.lastWorkHour;

		// The extra 30 seconds put now inside its minute. Rounded up, 9:59 would count as 10:00,
		// and the daily run at 10:00 would wrongly move from 4 July to 5 July.
		const time_t now = local_time(c.now.y, c.now.mo, c.now.d, c.now.h, c.now.mi) + 30;
		VEXO_SCHED_DATE out = {};
		// An unknown type, such as the 7 in the last row, gives 0 like a task whose time has
		// passed, not the -1 of a bad argument.
		ASSERT_EQ(VEXOSchedNextRunEstimate(task.get(), now, &out), c.rc) << c.what;
		if (c.rc != 1)
			continue;
		// The parts are compared as calendar values, not as an instant. The spring row expects
		// 2:30 on 30 March 2014, a time that Berlin's clocks skip, so converting it with mktime
		// could not give the same parts back.
		EXPECT_EQ(out.year, c.next.y) << c.what;
		EXPECT_EQ(out.month, c.next.mo) << c.what;
		EXPECT_EQ(out.day, c.next.d) << c.what;
		EXPECT_EQ(out.hour, c.next.h) << c.what;
		EXPECT_EQ(out.minute, c.next.mi) << c.what;
		// A 0 is not always a Sunday: the single run on 1 August 2014, a Friday, expects 0 because
		// its weekday is not worked out. Code that shows the weekday has to allow for that.
		if (c.weekday >= 0) {
			EXPECT_EQ(out.weekday, c.weekday) << c.what;
		}
	}
}

// The callers list successive runs by feeding each result back as a local time.
TEST_P(NextRun, SuccessiveRunsFollowTheSlots)
{
	auto task = zeroed_task();
	task->type = DAILY;
	task->runHour = 20;
	task->runMin = 30;
	// Three hours after 20:30 comes 23:30, still within the last work hour 23, so each day has two
	// slots.
	task->repeatHour = 3;
	task->lastWorkHour = 23;
	time_t from = local_time(2014, 7, 10, 12, 0);
	std::string seen;
	for (int i = 0; i < 4; i++) {
		// Left unset on purpose of no default: the date, hour and minute used below must all come
		// from the call.
		VEXO_SCHED_DATE d;
		ASSERT_EQ(VEXOSchedNextRunEstimate(task.get(), from, &d), 1);
		seen += std::to_string(d.day) + " " + std::to_string(d.hour) + ":" + std::to_string(d.minute) + ";";
		// The next search starts exactly at the run just found. This moves on because a run must
		// be strictly later than the given time; otherwise 20:30 would come back each time round.
		from = local_time(d.year, d.month, d.day, d.hour, d.minute);
	}
	// Four rounds cover two days, so both the step between slots and the step to the next day's
	// first slot are seen.
	EXPECT_EQ(seen, "10 20:30;10 23:30;11 20:30;11 23:30;");
}

TEST_P(NextRun, NormalizationKeepsTheLocalTimeOfDay)
{
	// The members are year, month, day, weekday, hour and minute. Each input has weekday 0, and
	// the output must carry the right one: 31 April 2014 becomes Thursday 1 May, weekday 4. Month
	// 13 becomes January of the next year, and day 0 of March the last day of February.
	const struct {
		VEXO_SCHED_DATE in, out;
	} rows[] = {
		{{2014, 4, 31, 0, 12, 0}, {2014, 5, 1, 4, 12, 0}},
		{{2013, 2, 29, 0, 0, 0}, {2013, 3, 1, 5, 0, 0}},
		{{2012, 2, 29, 0, 0, 0}, {2012, 2, 29, 3, 0, 0}},
		{{2014, 13, 1, 0, 8, 0}, {2015, 1, 1, 4, 8, 0}},
		{{2014, 3, 0, 0, 8, 0}, {2014, 2, 28, 5, 8, 0}},
		// Summer evenings: read as standard time they would move an hour on, into the next day.
		{{2014, 7, 10, 0, 23, 30}, {2014, 7, 10, 4, 23, 30}},
		{{2014, 8, 32, 0, 23, 59}, {2014, 9, 1, 1, 23, 59}},
		{{2014, 1, 10, 0, 23, 30}, {2014, 1, 10, 5, 23, 30}},
	};
	for (const auto &r : rows) {
		// Works on a copy, since the call changes the date in place and the row is still needed
		// for the failure message.
		VEXO_SCHED_DATE d = r.in;
		ASSERT_EQ(VEXOSchedDateNormalize(&d), 0);
		// Compares the whole record at once, so a wrong weekday fails just as a wrong day does.
		EXPECT_EQ(std::memcmp(&d, &r.out, sizeof d), 0)
			<< r.in.year << "-" << r.in.month << "-" << r.in.day << " gave " << d.year << "-" << d.month << "-" << d.day
			<< " " << d.hour << ":" << d.minute << " weekday " << d.weekday;
	}

	VEXO_SCHED_DATE d;
	// There and back in the same zone must give the same local time, now with the weekday, which
	// local_time was never told.
	ASSERT_EQ(VEXOSchedDateFromTime(local_time(2014, 7, 10, 23, 30), &d), 0);
	const VEXO_SCHED_DATE want = {2014, 7, 10, 4, 23, 30};
	EXPECT_EQ(std::memcmp(&d, &want, sizeof d), 0);
}

INSTANTIATE_TEST_SUITE_P(Zones, NextRun, ::testing::Values("UTC", "Europe/Berlin"),
	[](const ::testing::TestParamInfo<const char *> &info) {
		// GoogleTest allows letters, digits and underscores in these names, so the slash of
		// "Europe/Berlin" cannot be used. Anything but UTC is named Berlin, so a third zone would
		// need a name of its own here.
		return std::string(std::strcmp(info.param, "UTC") == 0 ? "UTC" : "Berlin");
	});

TEST(NextRunText, TheNextTriggerTimeIsADateOrNA)
{
	use_zone("Europe/Berlin");
	auto task = zeroed_task();
	task->type = DAILY;
	task->runHour = 5;
	// The call takes no time argument and the expected date is not fixed, so the checks below look
	// at the shape of the text and at its time of day.
	ASSERT_EQ(VEXOSchedTaskNextTriggerTimeUpdate(task.get()), 0);
	// A copy, because the later updates overwrite the field.
	const std::string text = task->szNextTriggerTime;
	// The length is tested first, so the indexes after it stay inside the text. 16 characters are
	// a date of 10, a space and a time of 5, with the hour 5 padded to "05".
	EXPECT_TRUE(text.size() == 16 && text[4] == '-' && text[7] == '-' && text.substr(10) == " 05:00") << text;

	task->type = ONCE;
	task->startYear = 2001;
	// Having no further run is a normal outcome: the update succeeds and the text becomes "N/A".
	ASSERT_EQ(VEXOSchedTaskNextTriggerTimeUpdate(task.get()), 0);
	EXPECT_STREQ(task->szNextTriggerTime, "N/A");

	// The date is fixed, so the expected text holds as long as the system clock is before it;
	// after that the task would count as past and give "N/A".
	task->startYear = 2037;
	task->startMonth = 12;
	task->startDay = 1;
	task->runHour = 9;
	task->runMin = 5;
	ASSERT_EQ(VEXOSchedTaskNextTriggerTimeUpdate(task.get()), 0);
	EXPECT_STREQ(task->szNextTriggerTime, "2037-12-01 09:05");

	VEXO_SCHED_DATE d;
	VLIBCErrSet(0);
	EXPECT_EQ(VEXOSchedTaskNextTriggerTimeUpdate(nullptr), -1);
	// Bad arguments give -1, distinct from the 0 that means no further run, so callers must tell
	// three results apart.
	EXPECT_EQ(VEXOSchedNextRunEstimate(nullptr, 0, &d), -1);
	EXPECT_EQ(VEXOSchedNextRunEstimate(task.get(), 0, nullptr), -1);
	EXPECT_EQ(VEXOSchedDateNormalize(nullptr), -1);
	EXPECT_EQ(VEXOSchedDateFromTime(0, nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

TEST(SchedDate, CompareLooksAtTheDateOnlyAndUnsigned)
{
	// Equal dates compare as 0 even where weekday and time differ, as in the first row. A later
	// month outweighs an earlier day: 1 August comes after 31 July. The year -1 read as unsigned
	// is 4294967295 and so comes after 2014.
	const struct {
		VEXO_SCHED_DATE a, b;
		int rc;
	} rows[] = {
		{{2014, 7, 4, 5, 0, 0}, {2014, 7, 4, 0, 23, 59}, 0},
		{{2014, 7, 4, 0, 0, 0}, {2014, 7, 5, 0, 0, 0}, -1},
		{{2014, 8, 1, 0, 0, 0}, {2014, 7, 31, 0, 0, 0}, 1},
		{{2013, 12, 31, 0, 0, 0}, {2014, 1, 1, 0, 0, 0}, -1},
		{{-1, 1, 1, 0, 0, 0}, {2014, 1, 1, 0, 0, 0}, 1},
	};
	for (const auto &r : rows) {
		EXPECT_EQ(VEXOSchedDateCompare(&r.a, &r.b), r.rc) << r.a.year << "-" << r.a.month << "-" << r.a.day;
		// Exchanging the arguments must turn the sign round, which an ordering needs to be usable
		// for sorting.
		EXPECT_EQ(VEXOSchedDateCompare(&r.b, &r.a), -r.rc);
	}
	VLIBCErrSet(0);
	// A NULL date gives the same -1 as an earlier date, so the error code is what tells the two
	// apart.
	EXPECT_EQ(VEXOSchedDateCompare(nullptr, &rows[0].a), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

TEST(SchedDate, DateAndTimeTexts)
{
	// The year needs exactly four digits and the month one or two, with slashes between and
	// nothing after the day. Month 13 passes the parser; bringing it into range is the work of
	// VEXOSchedDateNormalize.
	const struct {
		const char *text;
		int y, m, d; // y 0: refused
	} dates[] = {
		{"2014/1/5", 2014, 1, 5},
		{"2014/01/05", 2014, 1, 5},
		{"2014/12/1", 2014, 12, 1},
		{"2014/13/40", 2014, 13, 40}, // ranges are not checked here
		{"14/01/05", 0, 0, 0},
		{"2014-01-05", 0, 0, 0},
		{"2014/001/5", 0, 0, 0},
		{"20140/1/5", 0, 0, 0},
		{"2014/1/", 0, 0, 0},
		{"2014/1/5/", 0, 0, 0},
		{"2014/1/555", 2014, 1, 555}, // the length allows a day of three digits
		{"2014//15", 0, 0, 0},
		{"2014/1/5x", 0, 0, 0},
		{"", 0, 0, 0},
	};
	for (const auto &r : dates) {
		// The nines make it visible which members the parser writes: the date must replace them
		// and the hour must keep its 9.
		VEXO_SCHED_DATE d = {9, 9, 9, 9, 9, 9};
		VLIBCErrSet(0);
		if (r.y == 0) {
			EXPECT_EQ(VEXOSchedDateParse(r.text, &d), -1) << r.text;
			// A text in the wrong form is reported as malformed, while a NULL argument further
			// down is reported as a bad parameter.
			EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_MALFORMED) << r.text;
			continue;
		}
		ASSERT_EQ(VEXOSchedDateParse(r.text, &d), 0) << r.text;
		EXPECT_EQ(d.year, r.y);
		EXPECT_EQ(d.month, r.m);
		EXPECT_EQ(d.day, r.d);
		EXPECT_EQ(d.hour, 9); // untouched
	}

	// Hour and minute take one or two digits each, and ranges are not checked, so "99:99" passes.
	// The mark for a refused text is -1 because 0 is a valid hour.
	const struct {
		const char *text;
		int h, m; // h -1: refused
	} times[] = {
		{"9:05", 9, 5},
		{"12:30", 12, 30},
		{"1:2", 1, 2},
		{"23:5", 23, 5},
		{"99:99", 99, 99},
		{"123:4", -1, 0},
		{"12:345", -1, 0},
		{"1234", -1, 0},
		{"9:", -1, 0},
		{":30", -1, 0},
		{"9:0:", -1, 0},
		{"9.05", -1, 0},
	};
	for (const auto &r : times) {
		VEXO_SCHED_DATE d = {9, 9, 9, 9, 9, 9};
		VLIBCErrSet(0);
		if (r.h < 0) {
			EXPECT_EQ(VEXOSchedTimeParse(r.text, &d), -1) << r.text;
			EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_MALFORMED) << r.text;
			continue;
		}
		ASSERT_EQ(VEXOSchedTimeParse(r.text, &d), 0) << r.text;
		EXPECT_EQ(d.hour, r.h);
		EXPECT_EQ(d.minute, r.m);
		// The date members stay as they were, so a date text and a time text can be parsed into
		// the same record one after the other.
		EXPECT_EQ(d.year, 9);
	}

	VEXO_SCHED_DATE d;
	VLIBCErrSet(0);
	EXPECT_EQ(VEXOSchedDateParse(nullptr, &d), -1);
	EXPECT_EQ(VEXOSchedTimeParse("9:05", nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

TEST(SchedDate, WeekStringsAndDayNames)
{
	// The index of a name is its position in the week string, so Sunday must come first.
	const char *const names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
	EXPECT_STREQ(VEXOSchedWeekToNames("1000001", names, 7), "Sun,Sat");
	EXPECT_STREQ(VEXOSchedWeekToNames("0100010", names, 7), "Mon,Fri");
	EXPECT_STREQ(VEXOSchedWeekToNames("0000000", names, 7), "");
	EXPECT_STREQ(VEXOSchedWeekToNames("1x10000", names, 7), "Sun,Mon,Tue"); // anything but '0' selects
	// The count limits how many days are looked at: with 2, positions 0 and 1 are read, and of
	// those just Monday is selected.
	EXPECT_STREQ(VEXOSchedWeekToNames("0111111", names, 2), "Mon");
	// A week string shorter than seven characters is refused with NULL, whereas a full one that
	// selects no day gives an empty text.
	EXPECT_EQ(VEXOSchedWeekToNames("011", names, 7), nullptr);
	EXPECT_EQ(VEXOSchedWeekToNames(nullptr, names, 7), nullptr);
	EXPECT_EQ(VEXOSchedWeekToNames("1111111", nullptr, 7), nullptr);

	// Names are matched without regard to case, and the order and repetition of names make no
	// difference to the result.
	EXPECT_STREQ(VEXOSchedNamesToWeek("mon,FRI", names, 7), "0100010");
	EXPECT_STREQ(VEXOSchedNamesToWeek("Sun,Sat,Sun", names, 7), "1000001");
	// An unknown name is passed over without an error, so a misspelt day is simply not selected.
	EXPECT_STREQ(VEXOSchedNamesToWeek("Funday", names, 7), "0000000");
	EXPECT_STREQ(VEXOSchedNamesToWeek("", names, 7), "0000000");
	// The count also sets the length of the result: with 3 names known, "Sat" is not among them
	// and three zeros remain.
	EXPECT_STREQ(VEXOSchedNamesToWeek("Sat", names, 3), "000");
	EXPECT_EQ(VEXOSchedNamesToWeek("Sun", names, 0), nullptr);
	EXPECT_EQ(VEXOSchedNamesToWeek(nullptr, names, 7), nullptr);
	EXPECT_EQ(VEXOSchedNamesToWeek("Sun", nullptr, 7), nullptr);

	// The two are inverse on every week string.
	for (int bits = 0; bits < 128; bits++) {
		// Bit i becomes the character at position i, so the lowest bit is Sunday: 65 = 1 + 64
		// gives "1000001", which joins to "Sun,Sat".
		std::string week;
		for (int i = 0; i < 7; i++)
			week += (bits >> i & 1) ? '1' : '0';
		// The std::string is a copy, so the text does not depend on what the next call does with
		// the returned memory.
		const std::string joined = VEXOSchedWeekToNames(week.c_str(), names, 7);
		EXPECT_STREQ(VEXOSchedNamesToWeek(joined.c_str(), names, 7), week.c_str()) << joined;
	}
}

TEST(SchedDate, TheRandomGeneratorIsSeededOncePerProcess)
{
	// Uses up the one seeding of the process, whether or not earlier code has already done so.
	// Without this line the call below could be the first one and would rightly seed.
	VEXOSchedRandomSeed();
	std::srand(1);
	// The first number after srand(1) is the reference. After a second srand(1) the same number
	// must follow, unless the call in between seeded again.
	const int first = std::rand();
	std::srand(1);
	VEXOSchedRandomSeed(); // seeds nothing the second time
	EXPECT_EQ(std::rand(), first);
}

} // namespace

} // namespace vexo::test::sched
