// The library's syslog lines, exactly (line numbers aside): each case runs in a fresh appliance
// root whose /dev/log the test reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sched_test.hpp"
#include "testkit/log_lines.hpp"
#include "testkit/syslog_capture.hpp"
#include "vexocore/szhash.h"
#include "vexoscheduler/date.h"
#include "vexoscheduler/list.h"
#include "vexoscheduler/parm.h"
#include "vexoschedgetter.h"
#include "vexoschedsetter.h"

namespace vexo::test::sched {

namespace {

using Lines = std::vector<std::string>;

// Four calls, with one bad argument apiece, give four lines in call order. The accessors' failures
// are logged under their header's name, the sort's under its own source file. The newline at the
// end is part of these texts, unlike those of the tests below.
TEST(SchedulerLog, ArgumentChecksNameTheirFile)
{
	testkit::SyslogCapture log("/dev/log");
	auto task = zeroed_task();
	char buf[8];
	VEXOSchedCTaskSetName(nullptr, "x");
	VEXOSchedCTaskSetCommand(task.get(), nullptr);
	VEXOSchedCTaskGetCommand(buf, 0, task.get());
	VEXOSchedTaskListSort(nullptr, "id", 1);
	EXPECT_EQ(testkit::unlined(log.messages()), (Lines{
		"vexoschedsetter.h:N Invaild Argument (NULL != task)=[0]\n",
		"vexoschedsetter.h:N Invaild Argument (NULL != value)=[0]\n",
		"vexoschedgetter.h:N Invaild Argument (0 < cbBuf)=[0]\n",
		"task_list_sort.cpp:N Invaild Argument (NULL != ppList)=[0]\n",
	}));
}

TEST(SchedulerLog, ConversionFailures)
{
	testkit::SyslogCapture log("/dev/log");
	VLIBSZHASH *hash = VLIBCSzHashAlloc(1024);
	// With "cmd" left out, the first conversion stops there. "start year" is missing as well, but
	// that brings no line.
	for (const char *key : {"id", "run hour", "run min", "name", "app", "app name", "action", "state", "type"})
		VLIBCSzHashSetValue(&hash, key, "1");
	auto task = zeroed_task();
	EXPECT_EQ(VEXOSchedTaskFromHash(task.get(), hash), -1); // no "cmd"
	VLIBCSzHashSetValue(&hash, "cmd", "not base64!");
	EXPECT_EQ(VEXOSchedTaskFromHash(task.get(), hash), -1);
	// The undecodable "cmd" is still in the hash, yet the third call logs the year's table row
	// alone: "start year" is converted before "cmd", and the conversion stops at its first
	// failure.
	VLIBCSzHashSetValue(&hash, "start year", "2014a");
	EXPECT_EQ(VEXOSchedTaskFromHash(task.get(), hash), -1);
	VLIBCSzHashFree(hash);
	EXPECT_EQ(testkit::unlined(log.messages()), (Lines{
		"task_from_hash.cpp:N Get hash value failed. key:[cmd]. [0x2000 task_from_hash.cpp:N]",
		"task_from_hash.cpp:N Base64 decoding failed. [not base64!] [0x4000 task_from_hash.cpp:N]",
		"task_from_hash.cpp:N parm_table[12].fnFromHashStr failed.",
	}));
}

TEST(SchedulerLog, BadDateAndTimeTexts)
{
	testkit::SyslogCapture log("/dev/log");
	VEXO_SCHED_DATE d;
	// Dates take slashes, as in 2024/3/17, so dashes are refused; the line quotes the text as
	// given.
	VEXOSchedDateParse("2014-01-05", &d);
	VEXOSchedTimeParse("123:4", &d);
	EXPECT_EQ(testkit::unlined(log.messages()), (Lines{
		"date_parse.cpp:N Bad date format: [2014-01-05]",
		"time_parse.cpp:N Bad time format: [123:4]",
	}));
}

} // namespace

} // namespace vexo::test::sched
