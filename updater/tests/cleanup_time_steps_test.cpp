// The clean-up, S.M.A.R.T. log, power-off, cluster-state and time migrations, each run from the
// real table inside an appliance root: the real grep, cp and tzdata, the disks and the kernel's
// clock emulated, initctl faked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "migration_fixture.hpp"
#include "testkit/initctl_fake.hpp"
#include "zones.hpp"

namespace vexo::test::updater {
namespace {

using strings = std::vector<std::string>;

// Compares whole lines, so a caller gives the complete message, with N where the log would name a
// source line. Messages that end in variable text are matched by prefix in the tests themselves.
bool Logged(const strings &log, const std::string &line)
{
	for (auto &l : log)
		if (l == line)
			return true;
	return false;
}

// ---- settings files and crontab lines ----

const std::string kCrontab = "#minute\thour\tmday\tmonth\twday\twho\tcommand\n"
			     "0\t3\t*\t*\t*\troot\t/usr/bin/vacuumdb -a\n"
			     "5\t0\t*\t*\t*\troot\t/bin/rm -f /var/log/*.html\n"
			     "6\t0\t*\t*\t*\troot\t/bin/rm -f /var/log/*xhtml\n"
			     "7\t0\t*\t*\t*\troot\t/bin/rm -f /var/log/x.html\n"
			     "\n"
			     "9\t1\t*\t*\t*\troot\t/usr/vexo/bin/vexo_smart_check # vacuumdb";

// The real grep's output for the pattern, on the crontab laid in the root.
std::string Grep(MigrationFixture &fx, const std::string &pattern)
{
	// With -v grep prints the lines that do not match, so the result is the crontab with the
	// pattern's lines taken out.
	return fx.sb.run({"/bin/grep", "-v", pattern, "/etc/crontab"}).out;
}

// Rows 1 and 2 remove one settings file each and row 3 filters the crontab. The expected crontab
// is computed with grep and then also compared with a literal, so a grep that behaves differently
// shows up before the migration is judged.
TEST(CleanupMigration, SettingsFilesAndCrontabLinesGoInEveryRun)
{
	MigrationFixture fx;
	fx.lay({{"/usr/vexo/etc/manutil.conf", "a=1\n"}, {"/usr/vexo/etc/php.ini", "[PHP]\n"}, {"/etc/crontab", kCrontab, 0600}});
	// The bytes are those of the two greps one after the other.
	fx.sb.file("/tmp/once", Grep(fx, "vacuumdb"));
	// The pattern is a regular expression: the escaped star is a literal one, while the dot stands
	// for any character. So both "*.html" and "*xhtml" lines go, and "x.html" stays because it has
	// no star.
	const std::string expected = fx.sb.run({"/bin/grep", "-v", "/bin/rm -f /var/log/\\*.html", "/tmp/once"}).out;
	EXPECT_EQ(expected, "#minute\thour\tmday\tmonth\twday\twho\tcommand\n"
			    "7\t0\t*\t*\t*\troot\t/bin/rm -f /var/log/x.html\n\n");
	fx.touch_dir("/tmp");
	EXPECT_EQ(fx.run_rows({1, 2, 3}, 5004), 0);
	fx.expect_after({{"/etc/crontab", expected}}, {"/usr/vexo/etc/manutil.conf", "/usr/vexo/etc/php.ini"});
	EXPECT_EQ(fx.log(), (strings{"cleanup.cpp:N UpdateUnlinkManUtil, err: 0", "cleanup.cpp:N UpdateUnlinkOldPHPConf, err: 0",
				     "cleanup.cpp:N UpdateCrondConf"}));
	// Every later run finds nothing to do.
	EXPECT_EQ(fx.run_rows({1, 2, 3}, 5004), 0);
	fx.expect_after({});
}

TEST(CleanupMigration, UnreadableCrontabIsLeftAsItIs)
{
	MigrationFixture fx;
	// A directory under the file's name makes reading it fail whatever user runs the test; mode
	// bits would not stop root.
	fx.sb.dir("/etc/crontab");
	fx.touch_dir("/etc");
	// The result is 0 although both removals fail: this row logs its failures and still counts as
	// done, unlike the power-off row, which returns 1 when it cannot change the crontab.
	EXPECT_EQ(fx.run_rows({3}), 0);
	fx.expect_after({});
	// The trailing "/." resolves only when crontab is a directory, so this also shows that no
	// regular file has taken its place.
	EXPECT_TRUE(fx.sb.exists("/etc/crontab/."));
	// Here the second message carries the pattern with its backslash, while after the failed
	// rename below it has none. The two expected texts are not interchangeable.
	EXPECT_EQ(fx.log(), (strings{"cleanup.cpp:N Failed to remove vacuumdb from crontab.",
				     "cleanup.cpp:N Failed to remove \"rm -f /var/log/\\*.html\" from crontab.",
				     "cleanup.cpp:N UpdateCrondConf"}));
	// The rename that would put the new crontab in place fails: the old one stays.
	MigrationFixture moved;
	moved.lay({{"/etc/crontab", kCrontab}});
	// Both removals are expected to report a failure, so this one rule has to hold for more than
	// the first rename onto the crontab.
	moved.sb.kemu("fail rename 1 EIO count=0 path=/etc/crontab\n");
	EXPECT_EQ(moved.run_rows({3}), 0);
	moved.expect_after({});
	EXPECT_EQ(moved.log(), (strings{"cleanup.cpp:N Failed to remove vacuumdb from crontab.",
					"cleanup.cpp:N Failed to remove \"rm -f /var/log/*.html\" from crontab.",
					"cleanup.cpp:N UpdateCrondConf"}));
}

// A settings file that cannot be removed fails its build-0 row; the rows after it still run.
TEST(CleanupMigration, FailedBuildZeroRowDoesNotStopTheOthers)
{
	MigrationFixture fx;
	// On Linux, unlink refuses a directory with EISDIR, for root as well, which is the "Is a
	// directory" of the first log line.
	fx.sb.dir("/usr/vexo/etc/manutil.conf");
	// Row 4 sets the time zone, so it needs the zone files in place; without them it would fail
	// too, and the result would no longer come from row 1 alone.
	lay_zones(fx.sb);
	fx.lay({{"/usr/vexo/etc/php.ini", "[PHP]\n"},
		{"/etc/crontab", "1 2 * * * root /usr/bin/vacuumdb\n"},
		{"/etc/vexoinfo.conf", "timezone=\"UTC\"\n"}});
	// One failed row is enough for the result 1. The checks below show that rows 2, 3 and 4 did
	// their work all the same.
	EXPECT_EQ(fx.run_rows({1, 2, 3, 4}, 4321, CONFIG_UPDATE_BEFORE_SERVICE_START), 1);
	EXPECT_TRUE(fx.sb.exists("/usr/vexo/etc/manutil.conf/."));
	EXPECT_FALSE(fx.sb.exists("/usr/vexo/etc/php.ini"));
	// The vacuumdb line was the whole crontab, so an empty file remains; the file itself is not
	// removed.
	EXPECT_EQ(fx.sb.read("/etc/crontab"), "");
	EXPECT_EQ(fx.sb.read("/etc/TZ"), "UTC0\n");
	const strings log = fx.log();
	// This must be an ASSERT: the test would otherwise go on and index past the end of a shorter
	// log.
	ASSERT_GE(log.size(), 3u);
	EXPECT_EQ(log[0], "cleanup.cpp:N Failed to update [/usr/vexo/etc/manutil.conf], errno=Is a directory");
	EXPECT_EQ(log[1], "cleanup.cpp:N UpdateUnlinkManUtil, err: -1");
	EXPECT_EQ(log[2], "migration.cpp:N failed to update config for version: 4321");
	EXPECT_TRUE(Logged(log, "update zoneinfo: UTC"));
}

// ---- S.M.A.R.T. logs ----

// Identify data whose serial number words (10 to 19) hold serial, two characters a word with
// the first in the high byte.
std::string Identify(const std::string &serial)
{
	// Word 10 starts at byte 20. For "WD" byte 20 gets 'D' and byte 21 gets 'W', which puts 'W' in
	// the high byte of a little-endian word. The serial must have an even length, as an odd last
	// character is dropped, and at most 20 characters, or it runs into the words after 19.
	std::string id(512, '\0');
	for (size_t i = 0; i + 1 < serial.size(); i += 2) {
		id[20 + i] = serial[i + 1];
		id[20 + i + 1] = serial[i];
	}
	return id;
}

// Disks sda and sdb on an AHCI host, answering the given serial numbers; sdc exists but gives no
// identify data.
void Disks(testkit::Sandbox &sb, std::string extra = "")
{
	sb.file("/etc.defaults/vexoinfo.conf", "internalportcfg=\"0x7\"\n");
	sb.dev_file("/dev/vexobios", "");
	std::string kemu = "bios /dev/vexobios 0x80044b29=1\n";
	int n = 0;
	for (auto [disk, serial] : {std::pair{"sda", "WD-WX41A12345678    "}, std::pair{"sdb", "  S2R5NX0H123456B   "},
				    std::pair{"sdc", ""}}) {
		// The disk's number is its SCSI target: sdb, the second, gets target0:0:1/0:0:1:0. The
		// device link under /sys/block ties the disk's name to that folder, and through its path
		// to host0, whose proc_name says ahci.
		const std::string id = std::to_string(n);
		const std::string dev = "/sys/devices/platform/sata/host0/target0:0:" + id + "/0:0:" + id + ":0";
		sb.sys_file(dev + "/model", "disk\n");
		sb.sys_file(std::string("/sys/block/") + disk + "/size", "0\n");
		sb.symlink(dev, std::string("/sys/block/") + disk + "/device");
		sb.dev_file(std::string("/dev/") + disk, "");
		// An empty serial skips the kernel emulation's rule for the disk. sdc then has its device
		// node and its sysfs entries but no identify data.
		if (*serial) {
			sb.file(std::string("/.disks/") + disk, Identify(serial));
			kemu += std::string("disk /dev/") + disk + " identify=/.disks/" + disk + "\n";
		}
		n++;
	}
	sb.sys_file("/sys/devices/platform/sata/host0/scsi_host/host0/proc_name", "ahci\n");
	sb.kemu(kemu + extra);
}

TEST(SmartLogMigration, LinesKeyedBySerialNumber)
{
	// The serials are padded with blanks to 20 characters and the expected keys have none, so the
	// padding is trimmed at both ends. A disk without a readable serial keeps its old line, so its
	// test time is not lost. In the fifth case the _NEW line, the note, the blank line and the
	// line without /dev/ are dropped, which leaves sdb's.
	const struct {
		const char *what, *before, *after;
	} cases[] = {
		{"a disk that answers", "/dev/sda=1700000000\n", "WD-WX41A12345678_TIME=1700000000\n"},
		{"two disks in the old order", "/dev/sdb=5\n/dev/sda=6\n", "S2R5NX0H123456B_TIME=5\nWD-WX41A12345678_TIME=6\n"},
		{"a disk that does not answer stays", "/dev/sdc=7\n/dev/sdz=8\n", "/dev/sdc=7\n/dev/sdz=8\n"},
		{"new tests and other lines go", "/dev/sda_NEW=1\n# note\n\nsda=2\n/dev/sdb=3\n", "S2R5NX0H123456B_TIME=3\n"},
		{"an unterminated last line", "/dev/sda=9", "WD-WX41A12345678_TIME=9\n"},
		{"a line without a value", "/dev/sda\n", "WD-WX41A12345678_TIME\n"},
		{"nothing left", "junk\n", ""},
		{"an empty log", "", ""},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		MigrationFixture fx;
		Disks(fx.sb);
		// Both logs get the same text and must both be converted. The extended one is laid with
		// mode 0600 and expected with it, so the rewrite has to keep the mode.
		fx.lay({{"/var/log/smart_quick_log", c.before}, {"/var/log/smart_extend_log", c.before, 0600}});
		EXPECT_EQ(fx.run_rows({48}), 0);
		fx.expect_after({{"/var/log/smart_quick_log", c.after}, {"/var/log/smart_extend_log", c.after, 0600}});
	}
	// Without the logs nothing is made; a log that cannot be opened fails the step.
	MigrationFixture none;
	Disks(none.sb);
	none.touch_dir("/var/log");
	EXPECT_EQ(none.run_rows({48}), 0);
	none.expect_after({});
	none.sb.dir("/var/log/smart_extend_log");
	EXPECT_EQ(none.run_rows({48}), 1);
}

// The test writer holds the log's lockf lock while it appends: the conversion waits for it and
// converts the appended line too. A reader that takes the same lock sees the old content or
// the new, never a part of each.
TEST(SmartLogMigration, ConversionKeepsTheWritersLock)
{
	MigrationFixture fx;
	Disks(fx.sb);
	std::string before;
	std::string after;
	// The 2000 lines make about 27 KB before the conversion and 53 KB after it, so the rewrite
	// covers many pages and a half-written log has a real chance of being seen if the lock is not
	// held throughout.
	for (int i = 0; i < 2000; i++) {
		before += "/dev/sda=" + std::to_string(i) + "\n";
		after += "WD-WX41A12345678_TIME=" + std::to_string(i) + "\n";
	}
	fx.lay({{"/var/log/smart_quick_log", before}});
	fx.sb.file("/tmp/old", before);
	fx.sb.file("/tmp/new", after + "WD-WX41A12345678_TIME=late\n");
	// The script takes the lock before it starts the driver, and the pause gives the driver time
	// to reach the lock. The flush has to come before the unlock, or the late line would still sit
	// in Python's buffer when the driver reads. The loop polls the driver before it reads, so the
	// last read happens after the driver has ended. The log is opened "r+" because an exclusive
	// lockf lock needs a writable descriptor.
	const std::string py = R"PY(
import fcntl, os, subprocess, sys, time
log = "/var/log/smart_quick_log"
old, new = open("/tmp/old").read() + "/dev/sda=late\n", open("/tmp/new").read()
w = open(log, "r+")
fcntl.lockf(w, fcntl.LOCK_EX)
driver = subprocess.Popen([sys.argv[1], "1", "6", "48"])
time.sleep(0.3)
w.seek(0, 2)
w.write("/dev/sda=late\n")
w.flush()
fcntl.lockf(w, fcntl.LOCK_UN)
seen = set()
while True:
    done = driver.poll() is not None
    with open(log, "r+") as r:
        fcntl.lockf(r, fcntl.LOCK_EX)
        text = r.read()
        fcntl.lockf(r, fcntl.LOCK_UN)
    seen.add("old" if text == old else "new" if text == new else "mixed")
    if done:
        break
print(" ".join(sorted(seen)))
sys.exit(driver.wait())
)PY";
	fx.sb.file("/tmp/lock.py", py);
	const testkit::RunResult r = fx.sb.run({"/usr/bin/python3", "/tmp/lock.py", MIGRATION_DRIVER});
	// The script exits with the driver's own status, so a failed conversion shows here as well as
	// an error in the script.
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.out.find("mixed"), std::string::npos) << r.out;
	EXPECT_EQ(fx.sb.read("/var/log/smart_quick_log"), after + "WD-WX41A12345678_TIME=late\n");
}

// ---- the scheduled power-off ----

const std::string kPoweroffCrontab = "0\t1\t*\t*\t1\troot\t/sbin/poweroff\n"
				     "5\t2\t*\t*\t*\troot\t/bin/true\n"
				     "30\t23\t*\t*\t0,6\troot\t/sbin/poweroff\n";

TEST(PoweroffMigration, EveryPoweroffLineRunsTheCheckingProgram)
{
	MigrationFixture fx;
	fx.lay({{"/etc/crontab", kPoweroffCrontab}});
	EXPECT_EQ(fx.run_rows({22}), 0);
	// A power-off line is taken out and its replacement appended at the end, with its times
	// unchanged. That is why the /bin/true line moves to the top while the two power-off lines
	// keep their order.
	const std::string after = "5\t2\t*\t*\t*\troot\t/bin/true\n"
				  "0\t1\t*\t*\t1\troot\t/usr/vexo/bin/vexo_poweroff_feasible_check\n"
				  "30\t23\t*\t*\t0,6\troot\t/usr/vexo/bin/vexo_poweroff_feasible_check\n";
	fx.expect_after({{"/etc/crontab", after}});
	// The replacement no longer contains /sbin/poweroff, so a second run finds no line to convert.
	EXPECT_EQ(fx.run_rows({22}), 0);
	fx.expect_after({});

	// The cron daemon is not told: a process standing for it stays alive (SIGHUP would end it).
	fx.sb.file("/etc/crontab", kPoweroffCrontab);
	// The word after the script becomes its $0, here the driver. Its status is saved in rc at once
	// because kill -0, which sends no signal and just tests for the process, overwrites $?. The
	// sleep is killed at the end so that it does not outlive the test.
	const testkit::RunResult r = fx.sb.run(
		{"/bin/sh", "-c",
		 "sleep 30 & echo $! > /var/run/crond.pid; \"$0\" 1 6 22; rc=$?; kill -0 $! && echo alive; kill $!; exit $rc",
		 MIGRATION_DRIVER});
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.out, "alive\n");
	EXPECT_EQ(fx.sb.read("/etc/crontab"), after);
}

TEST(PoweroffMigration, FailuresEndTheStep)
{
	const struct {
		const char *what, *kemu;
		std::string message;
	} cases[] = {
		// The line cannot be removed: the step ends instead of appending copies forever.
		{"removal", "fail rename 1 EIO count=0 path=/etc/crontab\n", "cleanup.cpp:N Failed to remove poweroff task"},
		// The new line cannot be appended.
		{"write", "fail write 2 EIO count=0 path=/etc/crontab\n", "cleanup.cpp:N Failed to set poweroff task"},
		{"lookup", "fail open 1 EIO count=0 path=/etc/crontab\n", "cleanup.cpp:N Failed to get poweroff task"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		MigrationFixture fx;
		fx.lay({{"/etc/crontab", kPoweroffCrontab}});
		fx.sb.kemu(c.kemu);
		EXPECT_EQ(fx.run_rows({22}), 1);
		const strings log = fx.log();
		if (!c.message.empty()) {
			bool found = false;
			// Matched by prefix, so the messages may go on with further detail.
			for (auto &l : log)
				found = found || l.rfind(c.message, 0) == 0;
			EXPECT_TRUE(found) << ::testing::PrintToString(log);
		}
		// A replacement line takes 58 or 62 bytes here, so 64 leaves room for one appended copy
		// but not for two. A step that kept appending after a failed removal would exceed the
		// bound.
		EXPECT_LE(fx.sb.read("/etc/crontab").size(), kPoweroffCrontab.size() + 64);
	}
}

// ---- the cluster's state files ----

TEST(HAStateMigration, RunningClusterKeepsItsStateFiles)
{
	MigrationFixture fx;
	// The step depends on two settings: support_ha in the defaults and runha in the installed
	// settings. The next test changes runha alone to "no" and expects no folder at all.
	fx.lay({{"/etc.defaults/vexoinfo.conf", "support_ha=\"yes\"\n"},
		{"/etc/vexoinfo.conf", "runha=\"yes\"\n"},
		{"/var/run/ha_log_message.sqlite", "SQLite format 3"},
		{"/var/run/ha/ha.hostname.original", "nas-a\n"},
		{"/var/run/ha/previous_role_active", ""},
		{"/var/run/ha/disk_info", "sda\n", 0600},
		{"/var/run/ha/space.enum", "md2\n"}});
	fx.touch_dir("/var/lib/ha");
	fx.touch_dir("/var/lib/ha/sync");
	EXPECT_EQ(fx.run_rows({79}), 0);
	// The message database goes to the sync subfolder, the other files directly to /var/lib/ha.
	// The sources are not listed as removed: they are copied, not moved. The empty
	// previous_role_active has to arrive too, although it has no content.
	fx.expect_after({{"/var/lib/ha/sync/ha_log_message.sqlite", "SQLite format 3"},
			 {"/var/lib/ha/ha.hostname.original", "nas-a\n"},
			 {"/var/lib/ha/previous_role_active", ""},
			 {"/var/lib/ha/disk_info", "sda\n", 0600},
			 {"/var/lib/ha/space.enum", "md2\n"}});
	struct stat st;
	ASSERT_EQ(::stat(fx.sb.host("/var/lib/ha/sync").c_str(), &st), 0);
	// The mask drops the file type but keeps the setuid, setgid and sticky bits, so the folder
	// must be exactly 0755 with none of them set.
	EXPECT_EQ(st.st_mode & 07777, 0755u);
	// The copies are made again over the old ones.
	fx.sb.file("/var/run/ha/space.enum", "md3\n");
	EXPECT_EQ(fx.run_rows({79}), 0);
	// The source is listed as well because the test itself rewrote it after the previous
	// comparison.
	fx.expect_after({{"/var/lib/ha/space.enum", "md3\n"}, {"/var/run/ha/space.enum", "md3\n"}});

	// The folder cannot be made.
	MigrationFixture blocked;
	// A regular file named /var/lib/ha makes mkdir fail whatever user runs the test.
	blocked.lay({{"/etc.defaults/vexoinfo.conf", "support_ha=\"yes\"\n"},
		     {"/etc/vexoinfo.conf", "runha=\"yes\"\n"},
		     {"/var/lib/ha", "a file\n"}});
	EXPECT_EQ(blocked.run_rows({79}), 1);
	EXPECT_TRUE(Logged(blocked.log(), "cleanup.cpp:N mkdir /var/lib/ha/ failed"));
}

TEST(HAStateMigration, SingleApplianceGetsNothing)
{
	MigrationFixture fx;
	fx.lay({{"/etc.defaults/vexoinfo.conf", "support_ha=\"yes\"\n"},
		{"/etc/vexoinfo.conf", "runha=\"no\"\n"},
		{"/var/run/ha/ha.hostname.original", "nas-a\n"}});
	EXPECT_EQ(fx.run_rows({79}), 0);
	fx.expect_after({}, {}, {"/tmp/.*"});
	EXPECT_FALSE(fx.sb.exists("/var/lib/ha"));
}

// ---- the time zone ----

TEST(ZoneMigration, ZoneSetAgainInEveryRun)
{
	MigrationFixture fx;
	lay_zones(fx.sb);
	fx.sb.kemu("trace clock\n");
	// The expected bytes come from the tzdata of the machine running the test, so the comparison
	// does not depend on one tzdata release.
	const std::string tokyo = testkit::read_file("/usr/share/zoneinfo/Asia/Tokyo");
	fx.lay({{"/etc/vexoinfo.conf", "hostname=\"nas\"\ntimezone=\"Tokyo\"\n"},
		{"/etc/localtime", "old zone file"},
		{"/etc/TZ", "UTC0\n"},
		{"/etc/sysconfig/clock", "ZONE=Timezone/UTC\nUTC=false\nARC=false\n"}});
	for (int run = 0; run < 2; run++) {
		SCOPED_TRACE(run);
		EXPECT_EQ(fx.run_rows({4}, 5004), 0);
		// POSIX TZ strings count hours west of Greenwich as positive, so Tokyo, nine hours east,
		// is JST-9. In the clock file the zone and the UTC line change and ARC stays; the hostname
		// in the settings stays too.
		fx.expect_after({{"/etc/vexoinfo.conf", "hostname=\"nas\"\ntimezone=\"Tokyo\"\n"},
				 {"/etc/localtime", tokyo},
				 {"/etc/TZ", "JST-9\n"},
				 {"/etc/sysconfig/clock", "ZONE=Timezone/Tokyo\nUTC=true\nARC=false\n"}});
	}
	EXPECT_TRUE(Logged(fx.log(), "update zoneinfo: Tokyo"));
	strings clock;
	for (auto &l : fx.sb.kemu_trace())
		if (l.rfind("clock ", 0) == 0)
			clock.push_back(l);
	// One call for each of the two runs, so the zone is set again even when no file changes. The
	// offset is in minutes west: -9 * 60 = -540. The tv field is "-" because the call sets the
	// zone and not the time.
	EXPECT_EQ(clock, (strings{"clock settimeofday tv=- tz=-540/0", "clock settimeofday tv=- tz=-540/0"}));
}

TEST(ZoneMigration, ZoneErrors)
{
	const struct {
		const char *info, *message;
	} cases[] = {
		{"hostname=\"nas\"\n", "time.cpp:N get timezone failed"},
		{"timezone=\"Nowhere\"\n", "time.cpp:N set timezone failed"},
		// Longer than any stored zone can be: no read gives it.
		{"timezone=\"", "time.cpp:N get timezone failed"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.message);
		MigrationFixture fx;
		lay_zones(fx.sb);
		std::string info = c.info;
		// The third case alone ends in an open quote; it is filled up here with 300 characters and
		// closed. The other two end in a newline and are used as they stand.
		if (info.back() == '"')
			info += std::string(300, 'z') + "\"\n";
		fx.lay({{"/etc/vexoinfo.conf", info}});
		EXPECT_EQ(fx.run_rows({4}, 5004, CONFIG_UPDATE_BEFORE_SERVICE_START), 1);
		// A failure must leave the root unchanged, also for "Nowhere", which is read without error
		// and refused when it is to be set.
		fx.expect_after({});
		EXPECT_TRUE(Logged(fx.log(), c.message)) << ::testing::PrintToString(fx.log());
		EXPECT_TRUE(Logged(fx.log(), "migration.cpp:N failed to update config for version: 5004"));
	}
}

// ---- NTP ----

TEST(NtpMigration, OldLayoutToOnePreferredServer)
{
	const std::string crontab = "0\t3\t*\t*\t*\troot\t/usr/sbin/ntpdate -b pool.ntp.org\n1\t1\t*\t*\t*\troot\t/bin/true\n";
	const std::string crontabAfter = "1\t1\t*\t*\t*\troot\t/bin/true\n";
	const struct {
		const char *what;
		std::string before, after;
	} cases[] = {
		{"the preferred server stays, last", "driftfile /var/lib/ntp/drift\nserver a.example prefer\nserver b.example\n"
						      "restrict default nomodify\nincludefile /etc/ntp.conf.pool\nlogfile /var/log/ntp.log\n",
		 "restrict default nomodify\nserver a.example prefer\n"},
		{"the local clock becomes the preferred one", "server 127.127.1.0\nfudge 127.127.1.0 stratum 10\n",
		 "server 127.127.1.0 prefer\n"},
		{"no server at all", "restrict default\n", "restrict default\nserver 127.127.1.0 prefer\n"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		MigrationFixture fx;
		fx.lay({{"/etc/crontab", crontab}, {"/etc/ntp.conf", c.before}, {"/etc/ntp.conf.pool", "server 0.pool.ntp.org\n"}});
		EXPECT_EQ(fx.run_rows({18}), 0);
		fx.expect_after({{"/etc/crontab", crontabAfter}, {"/etc/ntp.conf", c.after}}, {"/etc/ntp.conf.pool"});
		// A second run leaves the new layout as it is.
		EXPECT_EQ(fx.run_rows({18}), 0);
		fx.expect_after({});
		// The same message twice, once for each run: the second run still executes the row, it
		// just finds nothing to change.
		EXPECT_EQ(fx.log(), strings(2, "migration.cpp:N update config for version: 3199"));
	}
	// Without ntp.conf only the crontab job goes.
	MigrationFixture bare;
	bare.lay({{"/etc/crontab", crontab}, {"/etc/ntp.conf.pool", "server 0.pool.ntp.org\n"}});
	EXPECT_EQ(bare.run_rows({18}), 0);
	// The pool file is not listed as removed here: without ntp.conf it stays, and no ntp.conf is
	// made for it.
	bare.expect_after({{"/etc/crontab", crontabAfter}});
	EXPECT_FALSE(bare.sb.exists("/etc/ntp.conf"));
}

TEST(NtpMigration, RestrictLines)
{
	const std::string restricted = "restrict default kod nomodify notrap nopeer noquery\n"
				       "restrict -6 default kod nomodify notrap nopeer noquery\n";
	// Row 62 wants three things in the file: the two restrict lines and "disable monitor". What is
	// missing is appended and what is present is not repeated, so the first case gains "disable
	// monitor" at its end and the second gains just the restrict lines.
	const struct {
		const char *what;
		std::string before, after;
	} cases[] = {
		{"old lines replaced in place",
		 "restrict default noquery notrust nomodify\nrestrict -6 default noquery notrust nomodify\nserver x prefer\n",
		 restricted + "server x prefer\ndisable monitor\n"},
		{"missing lines appended", "server x prefer\ndisable monitor\n", "server x prefer\ndisable monitor\n" + restricted},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		MigrationFixture fx;
		fx.lay({{"/etc/ntp.conf", c.before}});
		EXPECT_EQ(fx.run_rows({62}), 0);
		fx.expect_after({{"/etc/ntp.conf", c.after}});
	}
	// A file that cannot be changed is logged once; the step still counts as done.
	MigrationFixture fx;
	fx.sb.dir("/etc/ntp.conf");
	fx.touch_dir("/etc");
	EXPECT_EQ(fx.run_rows({62}), 0);
	fx.expect_after({});
	int failures = 0;
	// The comparison adds 1 for each line with this prefix. The prefix stops at the bracket
	// because the text after it may vary.
	for (auto &l : fx.log())
		failures += l.rfind("time.cpp:N failed to update /etc/ntp.conf [", 0) == 0;
	EXPECT_EQ(failures, 1) << ::testing::PrintToString(fx.log());
}

// The NTP services under the stateful initctl: the client on, the server off.
void NtpServices(MigrationFixture &fx)
{
	fx.sb.fake("/sbin/initctl").script(testkit::kInitctlScript);
	fx.sb.dir("/etc/init");
	fx.sb.kemu("sleep virtual\n");
	testkit::initctl_job("ntpd-client-job", "start/running", {}, fx.sb.root());
	testkit::initctl_job("ntpd-server-job", "stop/waiting", {}, fx.sb.root());
	// The job name in init_job_map must equal the one registered with initctl_job above, as
	// "ntpd-client-job" for ntpd-client; it is what links the service to its upstart job.
	for (auto [name, key] : {std::pair{"ntpd-client", "yes"}, std::pair{"ntpd-server", "no"}})
		fx.sb.file(std::string("/usr/vexo/etc/vexoservice.d/") + name + ".cfg",
			   std::string("{\"auto_start\": \"") + key + "\", \"init_job_map\": {\"upstart\": [\"" + name + "-job\"]}}");
}

TEST(NtpMigration, LocalClockClientMovesToThePool)
{
	const std::string tail = "\nincludefile /usr/share/ntp/ntp-restrict-serveroff.conf\nincludefile "
				 "/usr/share/ntp/ntp-common.conf\nincludefile /etc/ntp.conf.user\n";
	// The local clock and an empty setting both count as having no real server and move to the
	// pool; a named server is kept.
	for (const char *server : {"127.127.1.0", "", "time.example.com"}) {
		SCOPED_TRACE(server);
		MigrationFixture fx;
		NtpServices(fx);
		const std::string info = std::string("ntpdate_period=\"daily\"\nntpdate_server=\"") + server + "\"\n";
		fx.lay({{"/etc/vexoinfo.conf", info}, {"/etc/ntp.conf", "server 127.127.1.0\n"}});
		EXPECT_EQ(fx.run_rows({92}, 4977, CONFIG_UPDATE_ROOT_FS_READY), 0);
		const bool moved = std::string(server) != "time.example.com";
		const std::string now = moved ? "pool.ntp.org" : server;
		// The empty backup server key is added in all three cases. ntp.conf is rewritten as a
		// whole: its first line depends on the server, and the three includes of the tail follow.
		fx.expect_after({{"/etc/vexoinfo.conf",
				  "ntpdate_period=\"daily\"\nntpdate_server=\"" + now + "\"\nntpdate_server_backup=\"\"\n"},
				 {"/etc/ntp.conf", (moved ? "includefile /usr/share/ntp/pool.ntp.org.conf"
							  : "server time.example.com minpoll 6 maxpoll 10 iburst prefer") + tail}},
				{}, {"/etc/.*"});
		// The client is restarted through the service engine.
		strings actions;
		// Just the start and stop calls are kept, so other initctl calls do not matter. The server
		// service is off and must not appear among them.
		for (auto &l : testkit::read_lines(testkit::initctl_dir(fx.sb.root()) + "/calls"))
			if (l.rfind("start ", 0) == 0 || l.rfind("stop ", 0) == 0)
				actions.push_back(l);
		EXPECT_EQ(actions, (strings{"stop ntpd-client-job", "start ntpd-client-job"}));
	}
	// A stored server that the settings refuse fails the step with nothing written.
	MigrationFixture fx;
	NtpServices(fx);
	// The blank inside "a b" makes it an invalid server name. The step has to refuse it before it
	// writes either file.
	fx.lay({{"/etc/vexoinfo.conf", "ntpdate_server=\"a b\"\n"}, {"/etc/ntp.conf", "server 127.127.1.0\n"}});
	EXPECT_EQ(fx.run_rows({92}, 4977, CONFIG_UPDATE_ROOT_FS_READY), 1);
	fx.expect_after({}, {}, {"/etc/.*"});
	EXPECT_TRUE(Logged(fx.log(), "time.cpp:N failed to set ntp conf")) << ::testing::PrintToString(fx.log());
}

} // namespace
} // namespace vexo::test::updater
