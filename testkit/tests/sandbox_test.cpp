/*
 * Runs real shell commands in private roots and checks that what they print, write and log stays
 * there. Each test lays its fixture first (files, devices, fake programs, failure rules), then
 * calls run(), then reads the results back through the sandbox: files, recorded calls, syslog
 * records or the kernel emulation's trace. That order matters, since a run sees only what was laid
 * before it. State lives in the root, so later runs in one sandbox build on earlier ones, while a
 * copied sandbox goes its own way.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <syslog.h>

#include "testkit/initctl_fake.hpp"
#include "testkit/sandbox.hpp"
#include "testkit/tempdir.hpp"

namespace vexo::test::kit {

namespace {

using testkit::Sandbox;

TEST(Sandbox, FixedSystemPathsStayInsideTheRoot)
{
	// The host's own files at the same paths, before and after.
	auto snapshot = [](const std::string &path) {
		// A missing file gets a text of its own, so one that the run creates on the host shows up
		// as a difference too.
		return testkit::exists(path) ? testkit::read_file(path) : std::string("<missing>");
	};
	const std::string host_conf = snapshot("/etc/vexoinfo.conf");
	const std::string host_lock = snapshot("/tmp/lock/x");

	Sandbox sb;
	sb.file("/etc.defaults/vexoinfo.conf", "unique=\"vexo_armv7\"\n");
	// The && chain stops at the first failing command, so status 0 means that each write worked.
	// The last two commands print the user id, 0, and the host name a sandbox has when the test
	// sets none, vexo.
	auto r = sb.run({"/bin/sh", "-c",
			 "echo 'hostname=\"box\"' >/etc/vexoinfo.conf && mkdir -p /tmp/lock && echo x >/tmp/lock/x && "
			 "cat /etc.defaults/vexoinfo.conf && id -u && hostname"});
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.out, "unique=\"vexo_armv7\"\n0\nvexo\n");
	EXPECT_EQ(sb.read("/etc/vexoinfo.conf"), "hostname=\"box\"\n");
	EXPECT_EQ(sb.read("/tmp/lock/x"), "x\n");

	EXPECT_EQ(snapshot("/etc/vexoinfo.conf"), host_conf);
	EXPECT_EQ(snapshot("/tmp/lock/x"), host_lock);
}

TEST(Sandbox, StandardStreamsStatusAndHostname)
{
	Sandbox sb;
	sb.hostname("nas01");
	// The second argument of run() is the standard input, which cat copies out before the host
	// name is printed.
	auto r = sb.run({"/bin/sh", "-c", "cat; echo err >&2; hostname; exit 7"}, "in\n");
	EXPECT_EQ(r.status, 7);
	EXPECT_EQ(r.out, "in\nnas01\n");
	EXPECT_EQ(r.err, "err\n");
	// The shell kills itself here; an end by signal is reported as 128 plus the signal number, so
	// 137.
	EXPECT_EQ(sb.run({"/bin/sh", "-c", "kill -9 $$"}).status, 128 + 9);
}

TEST(Sandbox, FixtureOwnersModesAndDevices)
{
	Sandbox sb;
	// The numbers are mode, owner and group, in the order stat prints them below: 0600, 1000, 100
	// gives "600 1000 100".
	sb.file("/etc/secret", "s", 0600, 1000, 100).dir("/volume1/share", 0770, 0, 100);
	sb.dev_file("/dev/mtd5", std::string(16, '\xff'));
	sb.sys_file("/sys/block/sda/size", "1024\n");
	auto r = sb.run({"/bin/sh", "-c", "stat -c '%a %u %g' /etc/secret /volume1/share; wc -c </dev/mtd5; cat /sys/block/sda/size"});
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.out, "600 1000 100\n770 0 100\n16\n1024\n");
}

TEST(Sandbox, FixtureFilesBelowTheReadOnlyHostFolders)
{
	testkit::Sandbox sb;
	sb.file("/usr/share/zoneinfo/Timezone/tzname", "Amsterdam\n");
	// Laid under /lib but read through /usr/lib, so both paths must lead to the same fixture file.
	sb.file("/lib/libnss_winbind.so.2", "module", 0755);
	// The fixture files must add to the host's folders, not replace them: UTC, Europe and sh are
	// still the host's. The grep counts the module's entries in /lib. As the module's text has no
	// newline, its count of 1 follows directly, which gives "module1".
	auto r = sb.run({"/bin/sh", "-c", "cat /usr/share/zoneinfo/Timezone/tzname /usr/lib/libnss_winbind.so.2; "
					   "test -r /usr/share/zoneinfo/UTC && test -d /usr/share/zoneinfo/Europe && "
					   "test -x /usr/bin/sh && ls /lib | grep -c '^libnss_winbind.so.2$'"});
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.out, "Amsterdam\nmodule1\n");
	EXPECT_FALSE(testkit::exists("/usr/lib/libnss_winbind.so.2")); // the host's folder is untouched
}

TEST(Sandbox, ProcFixtureKeepsTheRealProcessEntries)
{
	Sandbox sb;
	sb.proc_file("/proc/mounts", "/dev/md2 /volume1 ext4 rw 0 0\n");
	sb.proc_file("/proc/sys/kernel/vexo_install_flag", "0\n");
	// Besides the two fixture files the script reads real entries: its own status, where one line
	// starts with Name:, the status of process 1, and a neighbour of the fixture in
	// /proc/sys/kernel.
	auto r = sb.run({"/bin/sh", "-c",
			 "cat /proc/mounts /proc/sys/kernel/vexo_install_flag; grep -c '^Name:' /proc/self/status; "
			 "test -r /proc/1/status && test -r /proc/sys/kernel/hostname && echo ok"});
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.out, "/dev/md2 /volume1 ext4 rw 0 0\n0\n1\nok\n");
}

// A copy of a laid root runs as the original would, and what a run changes in one stays there.
TEST(Sandbox, ACopyStartsFromTheLaidFixtureAndStandsApart)
{
	Sandbox laid;
	laid.file("/etc/secret", "s", 0600, 1000, 100).dir("/volume1/share", 0770, 0, 100);
	laid.dev_file("/dev/mtd5", "old");
	laid.proc_file("/proc/mounts", "/dev/md2 /volume1 ext4 rw 0 0\n");
	laid.file("/.shared/zone", "UTC\n");
	// The shared folder lies inside the laid root, so a copy has to share its own /.shared. Were
	// it still bound to the first root's folder, the script's write to zone would show up there.
	laid.share(laid.host("/.shared"), "/usr/share/zoneinfo");
	laid.fake("/sbin/initctl").reply(0, "started\n");
	// Everything is read before anything is overwritten, so the first run in either root prints
	// the same text. A second run in the same root would print "new" and "t" instead.
	const std::string script = "stat -c '%a %u %g' /etc/secret /volume1/share; cat /dev/mtd5 /proc/mounts "
				   "/usr/share/zoneinfo/zone; /sbin/initctl start x; printf new >/dev/mtd5; "
				   "echo t >/usr/share/zoneinfo/zone; echo v >/volume1/share/f";
	// The device file holds "old" without a newline, so the mounts line follows it directly.
	const std::string seen = "600 1000 100\n770 0 100\nold/dev/md2 /volume1 ext4 rw 0 0\nUTC\nstarted\n";
	// Copied before the laid root has run anything, so the copy starts with no recorded calls.
	Sandbox copy(laid);
	EXPECT_NE(copy.root(), laid.root());
	auto r = copy.run({"/bin/sh", "-c", script});
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.out, seen);
	EXPECT_EQ(copy.read("/.testkit/dev/mtd5"), "new");
	EXPECT_EQ(copy.read("/.shared/zone"), "t\n");
	EXPECT_EQ(copy.fake("/sbin/initctl").calls().size(), 1u);
	// The laid root saw none of it, and runs the same.
	EXPECT_FALSE(laid.exists("/volume1/share/f"));
	EXPECT_TRUE(laid.fake("/sbin/initctl").calls().empty());
	r = laid.run({"/bin/sh", "-c", script});
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.out, seen);
}

TEST(Sandbox, SyslogLinesAreCapturedWithFileAndLine)
{
	Sandbox sb;
	auto r = sb.run({LOG_HELPER});
	ASSERT_EQ(r.status, 0) << r.err;
	// Asserted, not just expected, because the next line takes the first record.
	ASSERT_EQ(sb.syslog_records().size(), 1u);
	const auto &rec = sb.syslog_records()[0];
	EXPECT_EQ(rec.tag, "loghelper");
	// The priority holds facility and severity together: LOG_USER is 8 and LOG_ERR is 3, so 11.
	EXPECT_EQ(rec.priority, LOG_USER | LOG_ERR);
	// The line number is the helper's own; match it as a number.
	std::string prefix = "log_helper.cpp:";
	// With a start position of 0, rfind() can only match at the beginning of the message.
	ASSERT_EQ(rec.message.rfind(prefix, 0), 0u) << rec.message;
	size_t sp = rec.message.find(' ');
	// The number runs from the end of the 15-character prefix to the first space; stoi() throws if
	// no digit stands there.
	EXPECT_GT(std::stoi(rec.message.substr(prefix.size(), sp - prefix.size())), 0);
	EXPECT_EQ(rec.message.substr(sp),
		  " VLIBCFileGetKeyValue(/etc/vexoinfo.conf) failed [0x2000 file_get_key_value.cpp:77]");
}

TEST(FakeProgram, RecordsCallsAndAnswersInTurn)
{
	Sandbox sb;
	auto &initctl = sb.fake("/sbin/initctl");
	// The second call exits with 3 and writes to standard error; the others get the general reply.
	initctl.reply(0, "ok\n").reply_nth(2, 3, "", "no such job\n").record_env({"UPSTART_JOB", "UNSET"});
	sb.env("UPSTART_JOB", "vexoupdate");
	auto r = sb.run({"/bin/sh", "-c", "initctl emit --no-wait x; /sbin/initctl start y; echo $?; echo data | /sbin/initctl z"});
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.out, "ok\n3\nok\n");
	EXPECT_EQ(r.err, "no such job\n");
	auto calls = initctl.calls();
	ASSERT_EQ(calls.size(), 3u);
	// The first word is kept as the caller wrote it: a bare name when the shell finds the program
	// through PATH, the full path otherwise.
	EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"initctl", "emit", "--no-wait", "x"}));
	EXPECT_EQ(calls[1].argv, (std::vector<std::string>{"/sbin/initctl", "start", "y"}));
	EXPECT_EQ(calls[2].input, "data\n");
	// A variable that is asked for but not set is left out, not recorded as empty.
	EXPECT_EQ(calls[0].env, (std::map<std::string, std::string>{{"UPSTART_JOB", "vexoupdate"}}));
}

TEST(FakeProgram, HidesAHostProgramAndRunsScripts)
{
	Sandbox sb;
	// With -t as the first argument, $2 is the device and $3 the folder; cat then passes the
	// standard input on.
	sb.fake("/usr/bin/mount").script("echo \"mounted $2 at $3\"; cat; exit 4\n");
	auto r = sb.run({"/usr/bin/mount", "-t", "/dev/sda1", "/mnt"}, "in");
	EXPECT_EQ(r.status, 4) << r.err;
	EXPECT_EQ(r.out, "mounted /dev/sda1 at /mnt\nin");
	// Programs the fake does not stand for are still the host's.
	EXPECT_EQ(sb.run({"/bin/sh", "-c", "echo hi | /usr/bin/tr a-z A-Z"}).out, "HI\n");
	// A later fake of a program the host lacks in the same folder leaves the first one standing.
	sb.fake("/usr/bin/get_key_value").reply(0, "yes\n");
	// The x fills the place of -t, and /dev/null gives the script's cat an immediate end of input.
	r = sb.run({"/bin/sh", "-c", "/usr/bin/mount x /dev/sdb1 /mnt </dev/null; /usr/bin/get_key_value"});
	EXPECT_EQ(r.out, "mounted /dev/sdb1 at /mnt\nyes\n") << r.err;
}

TEST(FakeProgram, InitctlKeepsAStatePerJob)
{
	testkit::Sandbox sb;
	sb.fake("/sbin/initctl").script(testkit::kInitctlScript);
	testkit::initctl_job("j", "stop/waiting", {}, sb.root());
	// The list holds the states that successive status calls report: pre-start first, then
	// running.
	testkit::initctl_job("k", "start/pre-start", {"start/pre-start", "start/running"}, sb.root());
	// The order counts, as each step meets the state the one before it left: j can be started
	// once, and the second start is refused.
	const struct {
		std::vector<std::string> argv;
		int status;
		std::string out, err;
	} kSteps[] = {
		{{"status", "j"}, 0, "j stop/waiting\n", ""},
		{{"stop", "j"}, 1, "", "initctl: Unknown instance: \n"},
		{{"reload", "j"}, 1, "", "initctl: Job is not running: j\n"},
		{{"start", "j"}, 0, "j start/running, process 42\n", ""},
		{{"start", "j"}, 1, "", "initctl: Job is already running: j\n"},
		{{"status", "k"}, 0, "k start/pre-start\n", ""},
		{{"status", "k"}, 0, "k start/running, process 42\n", ""},
		{{"status", "nope"}, 1, "", "initctl: Unknown job: nope\n"},
	};
	for (auto &step : kSteps) {
		std::vector<std::string> argv{"/sbin/initctl"};
		argv.insert(argv.end(), step.argv.begin(), step.argv.end());
		auto r = sb.run(argv);
		EXPECT_EQ(r.status, step.status) << step.argv[0] << " " << step.argv[1];
		EXPECT_EQ(r.out, step.out) << step.argv[0] << " " << step.argv[1];
		EXPECT_EQ(r.err, step.err) << step.argv[0] << " " << step.argv[1];
	}
	EXPECT_EQ(testkit::initctl_status("j", sb.root()), "start/running");
	// Refused calls are recorded as well, even the one for an unknown job.
	EXPECT_EQ(testkit::initctl_calls(sb.root()).size(), std::size(kSteps));
}

TEST(Kemu, InjectsFailuresAtTheNthCallAndTraces)
{
	Sandbox sb;
	// The write rule counts calls on its path alone, so "a" arrives and "b" fails; the fsync rule
	// applies to dd only. Each failing command has an || branch, which lets the script go on and
	// end with 0.
	sb.kemu("trace rename\n"
		"fail write 2 ENOSPC path=/tmp/target\n"
		"fail fsync 1 EIO exe=dd\n");
	auto r = sb.run({"/bin/sh", "-c",
			 "echo a >/tmp/target; echo b >>/tmp/target || echo second-failed; cat /tmp/target; "
			 "echo x >/tmp/other; echo y >>/tmp/other; mv /tmp/other /tmp/moved; "
			 "dd if=/dev/zero of=/tmp/z bs=1 count=1 conv=fsync 2>/dev/null || echo dd-failed"});
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.out, "second-failed\na\ndd-failed\n");
	auto trace = sb.kemu_trace();
	// 28 is ENOSPC. The injected failure is in the trace although only rename was asked for.
	EXPECT_NE(std::find(trace.begin(), trace.end(), "write /tmp/target !28"), trace.end());
	bool renamed = false;
	// Only the start is compared, so more may follow the two paths.
	for (auto &l : trace)
		renamed |= l.rfind("rename /tmp/other /tmp/moved", 0) == 0;
	EXPECT_TRUE(renamed);
}

} // namespace

} // namespace vexo::test::kit
