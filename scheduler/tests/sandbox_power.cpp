// The power schedule, each case in a fresh appliance root: the file's packed numbers and
// sections, the EuP decision on the emulated hardware control device (its requests traced byte
// for byte), the power-on record handed to the hardware, and the power schedule backend's tasks
// with the crontab lines of the power-off check.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "backends.h"
#include "sched_test.hpp"
#include "testkit/inside.hpp"
#include "testkit/kemu.hpp"
#include "testkit/log_lines.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexoschedsetter.h"
#include "vexoscheduler/backend.h"
#include "vexoscheduler/list.h"
#include "vexoscheduler/power.h"
#include "vexosdk/schedule.h"

// Entries compare field by field (found from the standard algorithms too).
inline bool operator==(const VEXO_POWER_SCHED_ENTRY &a, const VEXO_POWER_SCHED_ENTRY &b)
{
	// Defined in the global namespace, where the entry type lives, so that argument-dependent
	// lookup finds it when std::vector compares its elements. A field added to the entry must be
	// added here, or the tests will not notice it differing.
	return a.enabled == b.enabled && a.weekdays == b.weekdays && a.hour == b.hour && a.minute == b.minute;
}

namespace vexo::test::sched {

namespace {

using testkit::read_file;
using testkit::write_file;
using Entries = std::vector<VEXO_POWER_SCHED_ENTRY>;
using Lines = std::vector<std::string>;

const char kConf[] = VEXO_POWER_SCHED_CONF;
const std::string kOnHead = "[Power On schedule]\n";
const std::string kOffHead = "[Power Off schedule]\n";

// Reads one list and checks the returned count, which also sizes the result; an expected -1 gives
// an empty vector.
Entries read_list(int kind, int expected)
{
	Entries out(VEXO_POWER_SCHED_MAX);
	EXPECT_EQ(VEXOAutoPowerConfGet(kind, VEXO_POWER_SCHED_MAX, out.data()), expected) << "kind " << kind;
	out.resize(expected > 0 ? static_cast<size_t>(expected) : 0);
	return out;
}

// A packed number is enabled * 16777216 + weekdays * 65536 + hour * 256 + minute, where Sunday is
// 1 and Saturday 64 in weekdays. For {1, 65, 6, 30} that is 16777216 + 4259840 + 1536 + 30 =
// 21038622.
TEST(PowerConf, PackedNumbersOneListReplacedTheOtherKept)
{
	// Before the first write both lists read as empty, which is not an error; a file that lacks
	// the section is one, as the next test shows.
	read_list(VEXO_POWER_SCHED_ON, 0);
	read_list(VEXO_POWER_SCHED_OFF, 0);

	// Sunday and Saturday at 06:30, enabled, is 21038622.
	const Entries on = {{1, 65, 6, 30}, {0, 127, 23, 59}, {1, 2, 0, 0}};
	EXPECT_EQ(VEXOAutoPowerConfSet(VEXO_POWER_SCHED_ON, 3, on.data()), 3);
	EXPECT_EQ(read_file(kConf), kOnHead + "21038622\n8329019\n16908288\n" + kOffHead);

	const Entries off = {{1, 127, 22, 15}};
	// The return value counts the entries of both lists in the written file, not those passed in:
	// three power-on entries kept plus one new power-off entry make 4.
	EXPECT_EQ(VEXOAutoPowerConfSet(VEXO_POWER_SCHED_OFF, 1, off.data()), 4);
	EXPECT_EQ(read_file(kConf), kOnHead + "21038622\n8329019\n16908288\n" + kOffHead + "25105935\n");
	EXPECT_EQ(read_list(VEXO_POWER_SCHED_ON, 3), on);
	EXPECT_EQ(read_list(VEXO_POWER_SCHED_OFF, 1), off);

	// Reading takes digits only, stops at the next section and at max.
	write_file(kConf, kOffHead + "25105935\n# note\n\n" + kOnHead + "16908288\n x\n21038622\n8329019\n[Other]\n1\n", 0600);
	EXPECT_EQ(read_list(VEXO_POWER_SCHED_OFF, 1), off);
	Entries two(2);
	// The " x" line is skipped without using up a place, so the second entry is 21038622, and max
	// = 2 leaves 8329019 unread.
	EXPECT_EQ(VEXOAutoPowerConfGet(VEXO_POWER_SCHED_ON, 2, two.data()), 2);
	EXPECT_EQ(two, (Entries{{1, 2, 0, 0}, {1, 65, 6, 30}}));
	// A write begins with the power-on list, keeps the file's mode and drops what is not a list.
	EXPECT_EQ(VEXOAutoPowerConfSet(VEXO_POWER_SCHED_ON, 0, nullptr), 1);
	// Setting an empty list still writes its heading. The note and the [Other] section are gone,
	// because the file is rebuilt from the two lists.
	EXPECT_EQ(read_file(kConf), kOnHead + kOffHead + "25105935\n");
	struct stat st{};
	::stat(kConf, &st);
	EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(PowerConf, AMissingSectionAndRefusedWrites)
{
	write_file(kConf, kOnHead + "21038622\n");
	read_list(VEXO_POWER_SCHED_OFF, -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NO_SECTION);
	const Entries off = {{1, 127, 22, 15}};
	// A section that cannot be read does not block a write: the missing heading is added, and the
	// count is 1 kept + 1 new = 2.
	EXPECT_EQ(VEXOAutoPowerConfSet(VEXO_POWER_SCHED_OFF, 1, off.data()), 2);
	EXPECT_EQ(read_file(kConf), kOnHead + "21038622\n" + kOffHead + "25105935\n");

	// Bad arguments and a failed rename leave the file as it was.
	const std::string before = read_file(kConf);
	// Every entry here is valid by itself, so the first refusal can come from the count alone, one
	// above the maximum.
	Entries many(VEXO_POWER_SCHED_MAX + 1, {1, 1, 1, 1});
	EXPECT_EQ(VEXOAutoPowerConfSet(VEXO_POWER_SCHED_ON, VEXO_POWER_SCHED_MAX + 1, many.data()), -1);
	EXPECT_EQ(VEXOAutoPowerConfSet(2, 0, nullptr), -1);
	// The path ends in a dot because the new text goes to a temporary file named after the
	// configuration file and is then renamed over it. Failing that last step shows that the old
	// file survives until the rename.
	testkit::kemu_configure("fail rename 1 EIO path=/etc/power_sched.conf.\n");
	EXPECT_EQ(VEXOAutoPowerConfSet(VEXO_POWER_SCHED_ON, 1, many.data()), -1);
	testkit::kemu_configure("");
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_RENAME);
	EXPECT_EQ(read_file(kConf), before);
}

// The requests the emulated device received since the last call, "0x<request> <hex>" each.
Lines bios_requests()
{
	// Removing the trace at the end makes each call return just the requests made since the one
	// before. The tests compare whole sequences, so a request left over from an earlier step would
	// break them.
	Lines out;
	const std::string head = "ioctl /dev/vexobios ";
	if (testkit::exists("/.testkit/kemu.trace"))
		for (const auto &line : testkit::read_lines("/.testkit/kemu.trace"))
			if (line.rfind(head, 0) == 0)
				out.push_back(line.substr(head.size()));
	::unlink("/.testkit/kemu.trace");
	return out;
}

// The EuP query, and the Super I/O read and write of the register value.
Lines eup_requests(int written)
{
	// The last byte carries the register value; the read request in front of it has 00 in that
	// place.
	char write[64];
	std::snprintf(write, sizeof write, "0xc0034bd9 04fa%02x", written);
	return {"0xc0044bda ", "0xc0034bd8 04fa00", write};
}

// Sets what the emulated board answers to the EuP query and the register's starting value. The
// time zone is fixed to UTC so that times do not depend on the host, and the old trace is dropped
// last so that a test starts with no requests.
void lay_bios(int eup, int superio = 0)
{
	::setenv("TZ", "UTC0", 1);
	::tzset();
	write_file("/dev/vexobios", "");
	testkit::kemu_configure("bios /dev/vexobios eup=" + std::to_string(eup) + " superio=" + std::to_string(superio) +
				"\ntrace ioctl\n");
	::unlink("/.testkit/kemu.trace");
}

TEST(PowerEup, TheDecisionOverTheBoardWakeOnLanAndTheSchedule)
{
	struct Case {
		const char *what;
		int r;
		const char *wol;     // "eth<n>_wol_options" lines of vexoinfo.conf
		const char *ports;   // kernel count file, "" for none
		const char *maxlan;  // maxlanport line of the defaults, "" for none
		const char *onList;  // power-on list lines
		int on;              // 1 EuP on, 0 off, -1 left alone
	};
	// Answer 2 leaves EuP alone. With answer 1, Wake-on-LAN on a counted port or an enabled
	// power-on entry turns EuP off. With answer 0 the schedule does not matter: 16908288 is
	// enabled, yet EuP goes on, while Wake-on-LAN still turns it off. A kernel count of 0 falls
	// back to one port, so the key of eth1 is not looked at.
	const Case kCases[] = {
		{"board answers 2", 2, "", "", "", "16908288\n", -1},
		{"nothing wakes", 1, "", "", "", "8329019\n", 1},
		{"an enabled power-on", 1, "", "", "", "8329019\n16908288\n", 0},
		{"board answers 0", 0, "", "", "", "16908288\n", 1},
		{"wol on eth1 of 2 kernel ports", 0, "eth1_wol_options=\"g\"\n", "2\n", "", "", 0},
		{"wol on eth1 of 2 default ports", 1, "eth1_wol_options=\"g\"\n", "", "maxlanport=\"2\"\n", "", 0},
		{"wol on eth1 beyond 1 port", 0, "eth1_wol_options=\"g\"\n", "0\n", "", "", 1},
		{"wol disabled", 1, "eth0_wol_options=\"d\"\n", "", "", "", 1},
	};
	int n = 0;
	for (const Case &c : kCases) {
		::mkdir("/etc.defaults", 0755);
		write_file("/etc.defaults/vexoinfo.conf", std::string("support_wol=\"yes\"\n") + c.maxlan);
		write_file("/etc/vexoinfo.conf", c.wol);
		write_file(kConf, kOnHead + c.onList + kOffHead);
		// The kernel's count: a fixture folder over the root's own kernel settings.
		if (*c.ports) {
			// The marker file shows that the tmpfs is already mounted, so later cases reuse it
			// instead of stacking another mount on top.
			if (!testkit::exists("/proc/sys/kernel/.fixture")) {
				ASSERT_EQ(::mount("tmpfs", "/proc/sys/kernel", "tmpfs", 0, nullptr), 0);
				write_file("/proc/sys/kernel/.fixture", "");
			}
			write_file("/proc/sys/kernel/vexo_internal_netif_num", c.ports);
		} else {
			::unlink("/proc/sys/kernel/vexo_internal_netif_num");
		}
		// The register holds other bits too: only the EuP bits change.
		lay_bios(c.r, 0x41);
		EXPECT_EQ(VEXOEupStatusModify(), 0) << c.what;
		// EuP on sets the bits 0x12, so 0x41 becomes 0x53; off clears them, which leaves 0x41 as
		// it was but is still written. A board left alone gets the query and nothing else.
		EXPECT_EQ(bios_requests(), c.on < 0 ? Lines{"0xc0044bda "} : eup_requests(c.on ? 0x53 : 0x41)) << c.what;
		n++;
	}
	// Guards against a loop that ends early and so passes without trying every row.
	EXPECT_EQ(n, 8);
}

TEST(PowerEup, SuperIoKeepsTheOtherBitsAndReportsFailures)
{
	testkit::SyslogCapture log("/dev/log");
	// 0xC3 already has one of the two EuP bits: on gives 0xC3 | 0x12 = 0xD3, off gives 0xD3 with
	// 0x12 cleared = 0xC1. The second off reads and writes 0xC1 again, as an unchanged value is
	// not skipped.
	lay_bios(0, 0xC3);
	ASSERT_EQ(VEXOSuperIOEupControl(1), 0);
	ASSERT_EQ(VEXOSuperIOEupControl(0), 0);
	ASSERT_EQ(VEXOSuperIOEupControl(0), 0);
	EXPECT_EQ(bios_requests(), (Lines{"0xc0034bd8 04fa00", "0xc0034bd9 04fad3", "0xc0034bd8 04fa00",
					   "0xc0034bd9 04fac1", "0xc0034bd8 04fa00", "0xc0034bd9 04fac1"}));
	// The failure is tied to the write request, so the read before it succeeds and the logged line
	// is the one about writing.
	testkit::kemu_configure("bios /dev/vexobios\nfail ioctl 1 EIO path=/dev/vexobios:0xc0034bd9\n");
	EXPECT_EQ(VEXOSuperIOEupControl(1), -1);
	::unlink("/dev/vexobios");
	testkit::kemu_configure("");
	EXPECT_EQ(VEXOSuperIOEupControl(1), -1);
	// Without the device this fails at its own open and logs nothing: the single "open" line
	// expected below comes from the call before it.
	EXPECT_EQ(VEXOEupStatusModify(), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_OPEN);
	EXPECT_EQ(testkit::unlined(log.messages()), (Lines{"super_io_eup_control.cpp:N superio write faild.",
							   "super_io_eup_control.cpp:N open vexobios faild."}));
}

TEST(PowerEup, PortCountAndWakeOnLanKeys)
{
	::mkdir("/etc.defaults", 0755);
	write_file("/etc.defaults/vexoinfo.conf", "");
	EXPECT_EQ(VEXOInternalLanPortCount(), 1) << "no key, no kernel count";
	write_file("/etc.defaults/vexoinfo.conf", "maxlanport=\"4\"\n");
	EXPECT_EQ(VEXOInternalLanPortCount(), 4);

	write_file("/etc/vexoinfo.conf", "eth0_wol_options=\"g\"\neth1_wol_options=\"d\"\n");
	// The port's own key is set, but without support_wol in the defaults it does not count.
	EXPECT_EQ(VEXONetWOLIsEnabled("eth0"), 0) << "the platform does not support it";
	write_file("/etc.defaults/vexoinfo.conf", "support_wol=\"yes\"\n");
	EXPECT_EQ(VEXONetWOLIsEnabled("eth0"), 1);
	EXPECT_EQ(VEXONetWOLIsEnabled("eth1"), 0);
	EXPECT_EQ(VEXONetWOLIsEnabled("eth2"), 0);
	// A null name also gives 0, the same as "disabled"; the error code is what tells them apart.
	EXPECT_EQ(VEXONetWOLIsEnabled(nullptr), 0);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

// Little-endian hex of a 32-bit value.
std::string le32(uint32_t v)
{
	char b[9];
	std::snprintf(b, sizeof b, "%02x%02x%02x%02x", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24);
	return b;
}

// The record is 308 bytes: two 32-bit words, then 300 bytes that take three per enabled entry, in
// the order minute, hour, weekdays. Monday 07:05 is 05 07 02, and Sunday and Saturday 06:30 is 1e
// 06 41. The disabled entry between them leaves no gap.
TEST(PowerOn, TheRecordHoldsTheEnabledEntriesInListOrder)
{
	::mkdir("/etc.defaults", 0755);
	write_file("/etc.defaults/vexoinfo.conf", "");
	lay_bios(2);
	// Enabled Monday 07:05, disabled every day 23:59, enabled Sunday and Saturday 06:30.
	write_file(kConf, kOnHead + "16910085\n8329019\n21038622\n" + kOffHead);
	ASSERT_EQ(VEXOAutoPowerOnSet(), 0);
	Lines requests = bios_requests();
	std::string record;
	for (const auto &r : requests)
		if (r.rfind("0xc1344b13 ", 0) == 0)
			record = r.substr(11);
	EXPECT_EQ(requests.front(), "0xc0044bda ") << "the EuP mode first";
	// The two entries fill 12 hex digits of the 300-byte area, and the rest is zero.
	EXPECT_EQ(record, le32(2) + le32(1) + "050702" + "1e0641" + std::string(2 * 300 - 12, '0'));

	// No enabled entry: an all-zero record.
	write_file(kConf, kOnHead + "8329019\n" + kOffHead);
	ASSERT_EQ(VEXOAutoPowerOnSet(), 0);
	record.clear();
	for (const auto &r : bios_requests())
		if (r.rfind("0xc1344b13 ", 0) == 0)
			record = r.substr(11);
	EXPECT_EQ(record, std::string(2 * 308, '0'));
}

// The power backend's tasks: ids, views, names, changes and the crontab lines.
class PowerTasks : public ::testing::Test {
protected:
	// Lays an empty defaults file, a crontab with a foreign job and a board that answers 2, so
	// saving a power task can reach the hardware without changing EuP.
	void SetUp() override
	{
		::mkdir("/etc.defaults", 0755);
		write_file("/etc.defaults/vexoinfo.conf", "");
		write_file(VEXO_CRONTAB, kOthers);
		lay_bios(2);
	}
	void TearDown() override { testkit::kemu_configure(""); }

	const std::string kOthers = "SHELL=/bin/sh\n0\t1\t*\t*\t*\troot\t/usr/bin/nightly\n";
	static std::string check_line(int minute, int hour, const char *days)
	{
		// The crontab line expected for an enabled power-off entry; days is "*" for the whole week
		// or a list such as "1,5", with Sunday as 0.
		return std::to_string(minute) + "\t" + std::to_string(hour) + "\t*\t*\t" + days +
		       "\troot\t/usr/vexo/bin/vexo_poweroff_feasible_check\n";
	}
};

TEST_F(PowerTasks, ListAndLookupShowTheEntries)
{
	write_file(kConf, kOnHead + "16910085\n" + kOffHead + "8329019\n25106206\n");
	VEXO_SCHED_TASK *list = nullptr;
	// The backend function is called directly below, so the backends are set up by hand first.
	ASSERT_EQ(VEXOSchedBackendInit(), 0);
	ASSERT_EQ(vexoautopower_list(&list, nullptr), 3);
	std::vector<std::string> seen;
	for (VEXO_SCHED_TASK *t = list; t; t = t->link)
		seen.push_back(std::to_string(t->id) + " " + t->szName + " " + t->szWeek + " " + t->szAppArgs + " " +
			       t->szAction + " " + std::to_string(t->state) + std::to_string(t->type) +
			       std::to_string(t->canRunFromUI));
	// The list runs backwards through the file: last power-off entry first, power-on entries at
	// the end, while the number in a name is the position within its own section. An id is a
	// leading digit, three digits of weekdays, two of hour and two of minute: 9 127 23 30. The
	// leading digit is 9 for an enabled power-off, 8 for a disabled one and 7 for an enabled
	// power-on.
	EXPECT_EQ(seen, (std::vector<std::string>{
				"91272330 PowerOff task 1 1111111 poweroff #schedule:power_off# 111",
				"81272359 PowerOff task 0 1111111 poweroff #schedule:power_off# 011",
				"70020705 PowerOn task 0 0100000 poweron #schedule:power_on# 120",
			}));
	EXPECT_EQ(list->runHour, 23u);
	EXPECT_EQ(list->lastWorkHour, 23u);
	EXPECT_EQ(list->runMin, 30u);
	EXPECT_STREQ(list->szApp, "VEXO.QRT.TaskScheduler.AutoPower");
	EXPECT_STREQ(list->szAppName, "#schedule:power_on_off#");
	EXPECT_EQ(list->backend, VEXO_SCHED_BACKEND_AUTOPOWER);
	VEXOSchedTaskListFree(&list);

	// Looked up by id through the task operations: the crontab backend does not hold it.
	auto t = zeroed_task();
	ASSERT_EQ(VEXOSchedTaskGetById(91272330, t.get()), 0);
	EXPECT_STREQ(t->szName, "Poweroff 1");
	EXPECT_EQ(t->backend, VEXO_SCHED_BACKEND_AUTOPOWER);
	EXPECT_STRNE(t->szNextTriggerTime, "");
	// An id is made from the entry's contents, so one minute more, 23:31, names an entry that does
	// not exist.
	EXPECT_EQ(VEXOSchedTaskGetById(91272331, t.get()), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NOT_FOUND);
}

TEST_F(PowerTasks, CreateEditRemoveKeepFileHardwareAndCrontabInStep)
{
	testkit::SyslogCapture log("/dev/log");
	write_file(kConf, kOnHead + kOffHead);
	// The old check line at 09:09 matches no entry; the first save must replace it and keep the
	// other jobs.
	write_file(VEXO_CRONTAB, kOthers + check_line(9, 9, "*"));
	auto t = zeroed_task();
	t->backend = VEXO_SCHED_BACKEND_AUTOPOWER;
	// Loading id -1 fills in the defaults for a new task, here an enabled one that runs on all
	// seven days, which is why the id below contains 127.
	ASSERT_EQ(VEXOSchedTaskLoad(-1, t.get()), 0);
	EXPECT_STREQ(t->szName, "Power");
	EXPECT_STREQ(t->szAppName, "#schedule:power_on_off#");
	t->runHour = 23;
	t->runMin = 30;
	VEXOSchedCTaskSetName(t.get(), "");
	VEXOSchedCTaskSetAppArgs(t.get(), "poweroff");
	ASSERT_EQ(VEXOSchedTaskSave(t.get()), 0);
	EXPECT_EQ(t->id, 91272330);
	EXPECT_STREQ(t->szName, "Power task");
	EXPECT_EQ(read_file(kConf), kOnHead + kOffHead + "25106206\n");
	EXPECT_EQ(read_file(VEXO_CRONTAB), kOthers + check_line(30, 23, "*"));

	// A second power-off entry on Mondays and Fridays, and a power-on entry.
	auto t2 = zeroed_task();
	t2->backend = VEXO_SCHED_BACKEND_AUTOPOWER;
	ASSERT_EQ(VEXOSchedTaskLoad(-1, t2.get()), 0);
	t2->runHour = 1;
	// The text starts with Sunday, so "0100010" is Monday and Friday, 2 + 32 = 34; at 01:00 the id
	// becomes 9 034 01 00.
	VEXOSchedCTaskSetWeek(t2.get(), "0100010");
	VEXOSchedCTaskSetAppArgs(t2.get(), "poweroff");
	ASSERT_EQ(VEXOSchedTaskSave(t2.get()), 0);
	EXPECT_EQ(t2->id, 90340100);
	VEXOSchedCTaskSetAppArgs(t2.get(), "poweron");
	// Back to -1 so that the save adds a power-on entry. With the old id it would be an edit of
	// the power-off entry, which has to stay.
	t2->id = -1;
	ASSERT_EQ(VEXOSchedTaskSave(t2.get()), 0);
	EXPECT_EQ(t2->id, 70340100);
	// The power-on entry adds no crontab line, since the check is for powering off.
	EXPECT_EQ(read_file(VEXO_CRONTAB), kOthers + check_line(30, 23, "*") + check_line(0, 1, "1,5"));

	// Edited in place: the old id no longer finds it.
	t->runMin = 45;
	// The task still carries the id of 23:30, which finds the entry to replace. It keeps its place
	// ahead of 19005696 and becomes 25106221, and from then on it is found under the id of 23:45.
	ASSERT_EQ(VEXOSchedTaskSave(t.get()), 0);
	EXPECT_EQ(read_file(kConf), kOnHead + "19005696\n" + kOffHead + "25106221\n19005696\n");
	EXPECT_EQ(read_file(VEXO_CRONTAB), kOthers + check_line(45, 23, "*") + check_line(0, 1, "1,5"));
	auto back = zeroed_task();
	EXPECT_EQ(VEXOSchedTaskGetById(91272330, back.get()), -1);
	EXPECT_EQ(VEXOSchedTaskGetById(91272345, back.get()), 0);

	// The result is the number of entries removed, so a second removal gives 0 and is not an
	// error.
	EXPECT_EQ(vexoautopower_remove(91272345), 1);
	EXPECT_EQ(vexoautopower_remove(91272345), 0);
	EXPECT_EQ(read_file(VEXO_CRONTAB), kOthers + check_line(0, 1, "1,5"));
	EXPECT_EQ(vexoautopower_remove(90340100), 1);
	EXPECT_EQ(read_file(VEXO_CRONTAB), kOthers);
	EXPECT_EQ(read_file(kConf), kOnHead + "19005696\n" + kOffHead);

	// Refused: app args of neither list.
	VEXOSchedCTaskSetAppArgs(t.get(), "reboot");
	t->id = -1;
	EXPECT_EQ(VEXOSchedTaskSave(t.get()), -1);
	EXPECT_EQ(testkit::count_logged(log.messages(), "vexoautopower.cpp:N Invalid app args for power [reboot]"), 1);
}

TEST_F(PowerTasks, AFullListAndABadEntryAreRefused)
{
	std::string full = kOnHead;
	// Enabled Sunday entries one minute apart, so that no two are equal: i = 5 is 00:05, 16777216
	// + 65536 + 5 = 16842757.
	for (int i = 0; i < VEXO_POWER_SCHED_MAX; i++)
		full += std::to_string(16777216 + (1 << 16) + (i / 60) * 256 + i % 60) + "\n";
	write_file(kConf, full + kOffHead);
	auto t = zeroed_task();
	t->backend = VEXO_SCHED_BACKEND_AUTOPOWER;
	ASSERT_EQ(VEXOSchedTaskLoad(-1, t.get()), 0);
	t->runHour = 12;
	VEXOSchedCTaskSetAppArgs(t.get(), "poweron");
	EXPECT_EQ(VEXOSchedTaskSave(t.get()), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(read_file(kConf), full + kOffHead);
	// An existing entry is replaced, not added.
	t->runHour = 0;
	t->runMin = 5;
	VEXOSchedCTaskSetWeek(t.get(), "1000000");
	t->id = -1;
	// Sunday 00:05 is already in the full list, so saving it as new succeeds and leaves the file
	// the same.
	EXPECT_EQ(VEXOSchedTaskSave(t.get()), 0);
	EXPECT_EQ(read_file(kConf), full + kOffHead);

	// An enabled power-off entry without a weekday: the crontab job is refused.
	write_file(kConf, kOnHead + kOffHead + "16777482\n");
	EXPECT_EQ(vexoautopower_sync(), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

TEST_F(PowerTasks, RunOnlyChecksAPowerOff)
{
	::mkdir("/usr/vexo", 0755);
	::mkdir("/usr/vexo/bin", 0755);
	write_file("/usr/vexo/bin/vexo_poweroff_feasible_check", "#!/bin/sh\necho ran >> /tmp/check\nexit 3\n", 0755);
	auto t = zeroed_task();
	int status = 0;
	char comment[8];
	VEXOSchedCTaskSetAppArgs(t.get(), "poweron");
	ASSERT_EQ(vexoautopower_run(t.get(), &status, comment, sizeof comment), 0);
	EXPECT_EQ(status, VEXO_SCHED_RUN_OK);
	EXPECT_FALSE(testkit::exists("/tmp/check"));
	VEXOSchedCTaskSetAppArgs(t.get(), "poweroff");
	// The call returns 0 because the check could be run; its exit code shows in status and, as
	// text, in comment.
	ASSERT_EQ(vexoautopower_run(t.get(), &status, comment, sizeof comment), 0);
	EXPECT_EQ(status, VEXO_SCHED_RUN_FAILED);
	EXPECT_STREQ(comment, "3");
	EXPECT_EQ(read_file("/tmp/check"), "ran\n");
	EXPECT_EQ(vexoautopower_run(t.get(), &status, nullptr, 8), -1);
}

} // namespace

} // namespace vexo::test::sched
