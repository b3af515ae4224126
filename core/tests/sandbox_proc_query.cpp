// Pid files and process queries, inside an appliance root of their own ("/bin/ps", "/sys" and
// "/proc" are the root's).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child_process.hpp"
#include "testkit/inside.hpp"
#include "testkit/kemu.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexocore/proc.h"

namespace vexo::test::core {

namespace {

// A child that waits until it is killed.
struct Sleeper {
	// The fork runs as the member is initialised, so the constructor's body runs in both
	// processes. The child stays in pause and leaves by _exit, and so never gets back into the
	// test body.
	pid_t pid = ::fork();
	Sleeper()
	{
		if (pid == 0) {
			::pause();
			::_exit(0);
		}
	}
	~Sleeper()
	{
		::kill(pid, SIGKILL);
		::waitpid(pid, nullptr, 0);
	}
};

// The wait matters: a process that has exited but is not collected can still be signalled with 0
// and would count as alive.
pid_t reaped_pid()
{
	const pid_t pid = ::fork();
	if (pid == 0)
		::_exit(0);
	::waitpid(pid, nullptr, 0);
	return pid;
}

TEST(PidFile, ReadsOneUnsignedNumber)
{
	// Blanks before the number and text behind it are ignored. No number, a negative one or one
	// beyond the int range gives 0, not -1: 2147483647 passes as the largest int, 4294967295 does
	// not. -1 is for a file that cannot be opened or a null path.
	const struct {
		const char *content;
		int want;
	} cases[] = {
		{"123\n", 123}, {"123", 123}, {" 42\n", 42}, {"77 trailing\n", 77}, {"abc\n", 0},
		{"", 0},        {"-5\n", 0},  {"4294967295\n", 0}, {"2147483647\n", 2147483647},
	};
	for (auto &k : cases) {
		testkit::write_file("/run/x.pid", k.content);
		EXPECT_EQ(VLIBCReadPidFile("/run/x.pid"), k.want) << k.content;
	}
	VLIBCErrSet(0);
	EXPECT_EQ(VLIBCReadPidFile("/run/missing.pid"), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_OPEN);
	EXPECT_EQ(VLIBCReadPidFile(nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

TEST(PidFile, SignalsAndChecksThePidItNames)
{
	Sleeper live;
	const pid_t gone = reaped_pid();
	testkit::write_file("/run/live.pid", std::to_string(live.pid) + "\n");
	testkit::write_file("/run/gone.pid", std::to_string(gone) + "\n");
	testkit::write_file("/run/abc.pid", "abc\n");
	testkit::write_file("/run/group.pid", "4294967295\n"); // -1 as a signed number: every process
	// Signal 0 sends nothing and only tests the process. "abc" and the group number read as 0,
	// which kill would take as the caller's own process group, so they must end like a missing
	// file, with VLIBC_ERR_OPEN. A bad signal number fails even for a live process, while the
	// alive query still gives 1.
	const struct {
		const char *path;
		int sig;
		int want, code, alive;
	} cases[] = {
		{"/run/live.pid", 0, 0, 0, 1},
		{"/run/gone.pid", 0, -1, VLIBC_ERR_PROCESS, 0},
		{"/run/abc.pid", 0, -1, VLIBC_ERR_OPEN, 0},
		{"/run/group.pid", 0, -1, VLIBC_ERR_OPEN, 0},
		{"/run/missing.pid", 0, -1, VLIBC_ERR_OPEN, 0},
		{"/run/live.pid", -1, -1, VLIBC_ERR_BAD_PARAM, 1},
		{nullptr, 0, -1, VLIBC_ERR_BAD_PARAM, 0},
	};
	for (auto &k : cases) {
		SCOPED_TRACE(std::string(k.path ? k.path : "NULL") + " " + std::to_string(k.sig));
		VLIBCErrSet(0);
		EXPECT_EQ(VLIBCProcSignalByPidFile(k.path, k.sig), k.want);
		// Read before the alive query, which may set the code itself.
		EXPECT_EQ(VLIBCErrGet(), k.code);
		EXPECT_EQ(VLIBCProcAliveByPidFile(k.path), k.alive);
	}

	EXPECT_EQ(VLIBCProcSignalByPidFile("/run/live.pid", SIGTERM), 0);
	int status = 0;
	ASSERT_EQ(::waitpid(live.pid, &status, 0), live.pid);
	EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

TEST(ProcAlive, CountsAProcessThisOneMayNotSignal)
{
	// Giving up root would spoil the later tests, so a child does it. Status 2 means that setuid
	// failed, 1 that the answer was wrong. kill on pid 1 has to fail there for lack of rights, yet
	// the process exists and counts as alive.
	const pid_t pid = ::fork();
	if (pid == 0) {
		if (::setuid(65534) != 0)
			::_exit(2);
		// pid 1, the sandbox's init, belongs to root.
		::_exit(VLIBCProcAlive(1) == 1 && ::kill(1, 0) != 0 ? 0 : 1);
	}
	int status = -1;
	::waitpid(pid, &status, 0);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ProcModuleIsLoad, LooksForTheModulesFolder)
{
	ASSERT_EQ(::mkdir("/sys/module", 0755), 0);
	ASSERT_EQ(::mkdir("/sys/module/usbip", 0755), 0);
	testkit::write_file("/sys/module/plain", "");
	// A missing folder is a plain answer, 0 without an error code. A regular file is
	// VLIBC_ERR_NOT_DIR, and for "plain/sub" stat itself fails because "plain" is no folder, which
	// is kept apart from a missing name.
	const struct {
		const char *name;
		int want, code;
	} cases[] = {
		{"usbip", 1, 0},
		{"absent", 0, 0},
		{"plain", -1, VLIBC_ERR_NOT_DIR},
		{"plain/sub", -1, VLIBC_ERR_STAT},
		{"", -1, VLIBC_ERR_BAD_PARAM},
		{nullptr, -1, VLIBC_ERR_BAD_PARAM},
	};
	for (auto &k : cases) {
		VLIBCErrSet(0);
		EXPECT_EQ(VLIBCProcModuleIsLoad(k.name), k.want) << (k.name ? k.name : "NULL");
		EXPECT_EQ(VLIBCErrGet(), k.code) << (k.name ? k.name : "NULL");
	}
}

TEST(ProcIsRunningByName, MatchesTheListingLiterallyWithoutAShell)
{
	// The part before the x's has 27 characters, so "lateword" starts at offset 27 + 1100 + 1 =
	// 1128, past the first 1023 bytes, while "xxxxx" lies within them.
	const std::string longline = "  400 root   S    /usr/bin/" + std::string(1100, 'x') + " lateword\n";
	testkit::write_file("/tmp/ps.out", "  PID USER       VSZ STAT COMMAND\n"
					   "    1 root      1000 S    /sbin/init\n"
					   "  123 root      2000 S    /usr/sbin/smbd -D\n"
					   "  200 root      2000 S    grep nmbd\n"
					   "  201 root       300 S    sh -c /bin/ps -I | /bin/grep 'nmbd' | /bin/grep -v grep\n" +
					   longline);
	// The fake ps prints the prepared listing and adds each argument it gets as a line to
	// /tmp/ps.args.
	testkit::fake_programs({{"ps", "printf '%s\\n' \"$@\" >> /tmp/ps.args\ncat /tmp/ps.out\n"}});
	const struct {
		const char *name;
		int want;
	} cases[] = {
		{"smbd", 1},
		{"init", 1},
		{"nmbd", 0},     // only in lines of the search itself
		{"s.bd", 0},     // compared as text, not as a pattern
		{"lateword", 0}, // beyond the first 1023 bytes of its line
		{"xxxxx", 1},
		{"'; touch /tmp/pwned; '", 0},
		{"$(touch /tmp/pwned)", 0},
	};
	for (auto &k : cases)
		EXPECT_EQ(VLIBCProcIsRunningByName(k.name), k.want) << k.name;
	EXPECT_FALSE(testkit::exists("/tmp/pwned"));
	// One "-I" per query, eight in all: ps is run once for each name and never gets the name as an
	// argument.
	std::string args;
	for (size_t i = 0; i < std::size(cases); i++)
		args += "-I\n";
	EXPECT_EQ(testkit::read_file("/tmp/ps.args"), args);

	VLIBCErrSet(0);
	EXPECT_EQ(VLIBCProcIsRunningByName(""), 0);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

} // namespace

namespace {

TEST(ProcGetByPid, ReadsTheRealStatusOfAProcess)
{
	// "ready" tells the parent that the ids are set, and "go" keeps the child alive until its
	// status has been read. Without them the parent could read the ids too early or find the
	// process gone.
	int ready[2], go[2];
	ASSERT_EQ(::pipe(ready), 0);
	ASSERT_EQ(::pipe(go), 0);
	const pid_t pid = ::fork();
	if (pid == 0) {
		::close(go[1]);
		::prctl(PR_SET_NAME, "probe child");
		// The groups go first: once the effective user is no longer root, the process may not
		// change its group ids freely. Real and effective ids differ, so a swap of the two would
		// show.
		const bool ok = ::setresgid(100, 200, 0) == 0 && ::setresuid(1000, 2000, 0) == 0;
		(void)!::write(ready[1], ok ? "1" : "0", 1);
		// Ends when the parent closes go[1]. The child closed its own copy first, or the pipe
		// would never reach its end.
		char c;
		(void)!::read(go[0], &c, 1);
		::_exit(0);
	}
	::close(go[0]);
	char c = 0;
	ASSERT_EQ(::read(ready[0], &c, 1), 1);
	ASSERT_EQ(c, '1');
	VLIBPROCINFO *info = nullptr;
	EXPECT_EQ(VLIBCProcGetByPid(pid, &info), 0);
	::close(go[1]);
	::waitpid(pid, nullptr, 0);
	ASSERT_NE(info, nullptr);
	EXPECT_EQ(info->pid, pid);
	EXPECT_EQ(info->ppid, ::getpid());
	EXPECT_STREQ(info->szName, "probe child");
	// The child may still be on its way into read, hence R as well as S.
	EXPECT_TRUE(info->state == 'S' || info->state == 'R') << info->state;
	EXPECT_EQ(info->ruid, 1000);
	EXPECT_EQ(info->euid, 2000);
	EXPECT_EQ(info->rgid, 100);
	EXPECT_EQ(info->egid, 200);
	VLIBCProcInfoFree(info);
	VLIBCProcInfoFree(nullptr);

	VLIBCErrSet(0);
	info = nullptr;
	EXPECT_EQ(VLIBCProcGetByPid(reaped_pid(), &info), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_OPEN);
	EXPECT_EQ(info, nullptr);
	EXPECT_EQ(VLIBCProcGetByPid(0, &info), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(VLIBCProcGetByPid(::getpid(), nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

// Status files of other kernels and broken ones, bound over a live process's status file.
TEST(ProcGetByPid, FindsTheFieldsByTheirLabels)
{
	testkit::SyslogCapture log("/dev/log");
	Sleeper s;
	const std::string status = "/proc/" + std::to_string(s.pid) + "/status";
	const std::string old_kernel = "Name:\tsmbd\nState:\tS (sleeping)\nTgid:\t42\nPid:\t42\nPPid:\t1\nTracerPid:\t0\n"
				       "Uid:\t0\t0\t0\t0\nGid:\t0\t0\t0\t0\nFDSize:\t32\n";
	// Umask and Ngid move the later lines down, so fixed line numbers would miss. The Groups line
	// is over 1500 characters long and ends in " Uid:" with values of 1: a reader that takes it in
	// pieces could mistake its tail for the Uid line. The wanted 5, 6, 9 and 10 are the first two
	// columns.
	const std::string new_kernel = "Name:\tnmbd\nUmask:\t0022\nState:\tR (running)\nTgid:\t42\nNgid:\t0\nPid:\t42\n"
				       "PPid:\t7\nTracerPid:\t0\nUid:\t5\t6\t7\t8\nGid:\t9\t10\t11\t12\nGroups:\t" +
				       std::string(1500, '1') + " Uid:\t1\t1\t1\t1\n";
	const struct {
		const char *what;
		std::string content;
		// An empty text means a failure that logs nothing, as when the Gid or Name line is
		// missing; a line that is there but cannot be parsed is logged. In "long name" the 20
		// letters are cut to 15.
		std::string want; // "name state ppid ruid euid rgid egid", or the log line of the failure
	} cases[] = {
		{"3.2 layout", old_kernel, "smbd S 1 0 0 0 0"},
		{"layout with Umask", new_kernel, "nmbd R 7 5 6 9 10"},
		{"long name", "Name:\tabcdefghijklmnopqrst\nState:\tS\nPPid:\t1\nUid:\t1 2\nGid:\t3 4\n", "abcdefghijklmno S 1 1 2 3 4"},
		{"empty name", "Name:\t\nState:\tS\nPPid:\t1\nUid:\t1 2\nGid:\t3 4\n",
		 "proc_get_by_pid.cpp:N Fail to parse Name from Name:\t\n[0x8100 proc_get_by_pid.cpp:N]"},
		{"no state", "Name:\tx\nState:\t\nPPid:\t1\nUid:\t1 2\nGid:\t3 4\n",
		 "proc_get_by_pid.cpp:N Fail to parse State from State:\t\n[0x8100 proc_get_by_pid.cpp:N]"},
		{"bad ppid", "Name:\tx\nState:\tS\nPPid:\tx\nUid:\t1 2\nGid:\t3 4\n",
		 "proc_get_by_pid.cpp:N Fail to parse PPid from PPid:\tx\n[0x8100 proc_get_by_pid.cpp:N]"},
		{"one uid", "Name:\tx\nState:\tS\nPPid:\t1\nUid:\t1\nGid:\t3 4\n",
		 "proc_get_by_pid.cpp:N Fail to parse Uid from Uid:\t1\n[0x8100 proc_get_by_pid.cpp:N]"},
		{"bad gid", "Name:\tx\nState:\tS\nPPid:\t1\nUid:\t1 2\nGid:\t-\n",
		 "proc_get_by_pid.cpp:N Fail to parse Gid from Gid:\t-\n[0x8100 proc_get_by_pid.cpp:N]"},
		{"no gid line", "Name:\tx\nState:\tS\nPPid:\t1\nUid:\t1 2\n", ""},
		{"no name line", "State:\tS\nPPid:\t1\nUid:\t1 2\nGid:\t3 4\n", ""},
	};
	for (auto &k : cases) {
		SCOPED_TRACE(k.what);
		testkit::write_file("/tmp/status", k.content);
		ASSERT_EQ(::mount("/tmp/status", status.c_str(), nullptr, MS_BIND, nullptr), 0);
		const auto before = log.messages().size();
		VLIBCErrSet(0);
		VLIBPROCINFO *info = nullptr;
		// The bind is undone right after the call, before the checks: a failed ASSERT leaves the
		// test and would leave the mount behind.
		const int rc = VLIBCProcGetByPid(s.pid, &info);
		::umount2(status.c_str(), 0);
		auto msgs = log.messages();
		msgs.erase(msgs.begin(), msgs.begin() + static_cast<long>(before));
		if (rc == 0) {
			ASSERT_NE(info, nullptr);
			EXPECT_EQ(std::string(info->szName) + " " + info->state + " " + std::to_string(info->ppid) + " " +
					  std::to_string(info->ruid) + " " + std::to_string(info->euid) + " " +
					  std::to_string(info->rgid) + " " + std::to_string(info->egid),
				  k.want);
			// The pid is the one asked for, not the file's: the first two contents say 42.
			EXPECT_EQ(info->pid, s.pid);
			VLIBCProcInfoFree(info);
			continue;
		}
		EXPECT_EQ(rc, -1);
		EXPECT_EQ(info, nullptr);
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_PROCESS);
		std::vector<std::string> want;
		if (!k.want.empty())
			want.push_back(k.want);
		for (auto &m : msgs)
			m = testkit::unline(m);
		EXPECT_EQ(msgs, want);
	}
}

TEST(ProcMaxConnectionGet, ComesFromTheDefaultsOrTheMemory)
{
	// The computed results all fit a quarter of the memory in MiB, plus 16 up to 1 GiB and plus
	// 256 above: 512 / 4 + 16 = 144, one byte over 1 GiB gives 256 + 256 = 512, 16 GiB gives 4096
	// + 256 = 4352. A maxservices entry wins over the memory, even 0; a defaults file without one
	// does not.
	const struct {
		const char *defaults; // nullptr: no defaults file
		const char *kemu;
		int want;
	} cases[] = {
		{nullptr, "sysinfo totalram=536870912\n", 144},
		{nullptr, "sysinfo totalram=131072 mem_unit=4096\n", 144}, // 512 MiB in pages
		{nullptr, "sysinfo totalram=1073741824\n", 272},
		{nullptr, "sysinfo totalram=1073741825\n", 512},
		{nullptr, "sysinfo totalram=2147483648\n", 768},
		{nullptr, "sysinfo totalram=4294967296 mem_unit=4\n", 4352}, // 16 GiB: beyond 32 bits
		{"a=1\n", "sysinfo totalram=536870912\n", 144},
		{"maxservices=\"500\"\n", "sysinfo totalram=536870912\n", 500},
		{"maxservices=0\n", "", 0},
		{nullptr, "fail sysinfo 1 EFAULT\n", -1},
	};
	for (auto &k : cases) {
		SCOPED_TRACE(std::string(k.defaults ? k.defaults : "no file ") + k.kemu);
		std::remove("/etc.defaults/vexoinfo.conf");
		if (k.defaults)
			testkit::write_file("/etc.defaults/vexoinfo.conf", k.defaults);
		// A positive result stays for the life of the process, so each case asks in a child of its
		// own; asked here, the later cases would get the first one's 144.
		EXPECT_EQ(core::result_in_child([&] {
				  testkit::kemu_configure(k.kemu);
				  return VLIBCProcMaxConnectionGet();
			  }),
			  k.want);
	}
	testkit::kemu_configure("");
}

TEST(ProcMaxConnectionGet, KeepsOnlyAPositiveResult)
{
	testkit::SyslogCapture log("/dev/log");
	// A failure is tried again; a computed value stays for the process.
	testkit::kemu_configure("fail sysinfo 1 EFAULT\nsysinfo totalram=536870912\n");
	EXPECT_EQ(VLIBCProcMaxConnectionGet(), -1);
	EXPECT_EQ(VLIBCProcMaxConnectionGet(), 144);
	testkit::kemu_configure("sysinfo totalram=2147483648\n");
	testkit::write_file("/etc.defaults/vexoinfo.conf", "maxservices=9\n");
	// Either new source would give another number, 9 from the file or 768 from the memory, so 144
	// can only be the kept one.
	EXPECT_EQ(VLIBCProcMaxConnectionGet(), 144);
	testkit::kemu_configure("");
	EXPECT_EQ(testkit::count_logged(log.messages(),
				       "proc_max_connection_get.cpp:N Failed to get system information, errno=Bad address"),
		  1);
}

} // namespace

} // namespace vexo::test::core
