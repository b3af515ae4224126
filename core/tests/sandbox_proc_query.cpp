// Pid files and process queries, inside an appliance root of their own ("/bin/ps", "/sys" and
// "/proc" are the root's).
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "inside.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexocore/proc.h"

namespace {

// A child that waits until it is killed.
struct Sleeper {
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
	const std::string longline = "  400 root   S    /usr/bin/" + std::string(1100, 'x') + " lateword\n";
	testkit::write_file("/tmp/ps.out", "  PID USER       VSZ STAT COMMAND\n"
					   "    1 root      1000 S    /sbin/init\n"
					   "  123 root      2000 S    /usr/sbin/smbd -D\n"
					   "  200 root      2000 S    grep nmbd\n"
					   "  201 root       300 S    sh -c /bin/ps -I | /bin/grep 'nmbd' | /bin/grep -v grep\n" +
					   longline);
	inside::fake_programs({{"ps", "printf '%s\\n' \"$@\" >> /tmp/ps.args\ncat /tmp/ps.out\n"}});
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
	std::string args;
	for (size_t i = 0; i < std::size(cases); i++)
		args += "-I\n";
	EXPECT_EQ(testkit::read_file("/tmp/ps.args"), args);

	VLIBCErrSet(0);
	EXPECT_EQ(VLIBCProcIsRunningByName(""), 0);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

} // namespace
