// Forking with a prepared child, the exec forms and their exit statuses, inside an appliance
// root of their own ("/tmp/lock/" and "/dev/null" are the real paths).
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testkit/inside.hpp"
#include "testkit/kemu.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexocore/lock.h"
#include "vexocore/proc.h"

extern char **environ;

namespace vexo::test::core {

namespace {

using Facts = std::map<std::string, std::string>;

// A closed descriptor gives an empty string, because the error_code overload reports the failure
// instead of throwing.
std::string link_of(int fd)
{
	std::error_code ec;
	return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
}

bool is_open(int fd)
{
	return ::fcntl(fd, F_GETFD) >= 0;
}

// Sorted, so that the order of environ does not matter: "PATH=/bin" and "HOME=/" give "HOME,PATH".
// A null environ gives an empty text.
std::string env_names()
{
	std::vector<std::string> names;
	for (char **e = environ; e && *e; e++)
		names.push_back(std::string(*e).substr(0, std::string(*e).find('=')));
	std::sort(names.begin(), names.end());
	std::string out;
	for (auto &n : names)
		out += (out.empty() ? "" : ",") + n;
	return out;
}

// What the caller of the fork looks like, for the child to compare itself with.
struct Caller {
	pid_t pid = ::getpid();
	std::string std[3] = {link_of(0), link_of(1), link_of(2)};
};

// With from_child false the result is the expected text for untouched streams, built by the same
// rules as the child's own. "/dev/null" is tested first, so a caller whose stream is already there
// expects "null" and not "same".
std::string std_fact(const Caller &c, bool from_child)
{
	std::string out;
	for (int fd = 0; fd <= 2; fd++) {
		const std::string l = from_child ? link_of(fd) : c.std[fd];
		out += fd ? "," : "";
		out += l == "/dev/null" ? "null" : l == c.std[fd] ? "same" : "other:" + l;
	}
	return out;
}

// What a prepared child finds of its preparation.
Facts child_facts(const Caller &c)
{
	bool lock_open = false;
	for (auto &e : std::filesystem::directory_iterator("/proc/self/fd")) {
		std::error_code ec;
		// The scan must end before the "relock" entry below calls VLIBCFileLock, since taking the
		// lock anew may open this very file.
		lock_open |= std::filesystem::read_symlink(e.path(), ec) == "/tmp/lock/lock_vexoinfo";
	}
	char cwd[4096] = "";
	(void)!::getcwd(cwd, sizeof cwd);
	return {
		{"nice", std::to_string(::getpriority(PRIO_PROCESS, 0))},
		{"env", env_names()},
		{"lock", lock_open ? "open" : "closed"},
		// A table that still holds the parent's lock nests; a forgotten one must take it anew,
		// and the parent's hold refuses that.
		{"relock", std::to_string(VLIBCFileLock(VLIBC_LOCK_VEXOINFO | VLIBC_LOCK_EX_NB, 0))},
		{"std", std_fact(c, true)},
		{"fd100", is_open(100) ? "open" : "closed"},
		{"session", ::getsid(0) == ::getpid() ? "own" : "inherited"},
		{"cwd", cwd},
		{"parent", ::getppid() == c.pid ? "caller" : "other"},
	};
}

std::string to_text(const Facts &f)
{
	std::string out;
	for (auto &[k, v] : f)
		out += k + "=" + v + "\n";
	return out;
}

// Runs VLIBCProcForkEx(flags) and returns what the prepared child (or detached worker)
// reported, with the caller's result in "result".
Facts fork_ex_facts(int flags, const Caller &c)
{
	// An absolute path, so that a child moved to "/" writes where the caller reads.
	const std::string path = "/tmp/facts." + std::to_string(flags);
	const pid_t pid = VLIBCProcForkEx(flags);
	if (pid == 0) {
		testkit::report(path, to_text(child_facts(c)));
		::_exit(0);
	}
	// A result of 1 is the caller's answer for a detached worker, which is no child of its own to
	// wait for. With -1, waitpid would take any child.
	if (pid > 1) {
		int status;
		::waitpid(pid, &status, 0);
	}
	Facts got;
	const std::string text = testkit::await_report(path);
	// For "nice=0\n" eq is 4 and eol is 6, so the key has 4 characters and the value 6 - 4 - 1 =
	// 1. Each line must end in a newline, as to_text writes it: without one pos would wrap to 0
	// and the loop would start over.
	for (size_t pos = 0; pos < text.size();) {
		size_t eol = text.find('\n', pos), eq = text.find('=', pos);
		got[text.substr(pos, eq - pos)] = text.substr(eq + 1, eol - eq - 1);
		pos = eol + 1;
	}
	// A real pid changes from run to run, so only the fact that it is one is kept; 1 and -1 stay
	// as they are.
	got["result"] = pid > 1 ? "pid" : std::to_string(pid);
	return got;
}

// A caller whose child preparation shows: niceness 5, an extra variable, a held lock, standard
// input on a file, a descriptor at 100, working folder /tmp.
void prepare_caller()
{
	ASSERT_EQ(::setpriority(PRIO_PROCESS, 0, 5), 0);
	ASSERT_EQ(::setenv("VEXO_EXTRA", "1", 1), 0);
	ASSERT_EQ(VLIBCFileLock(VLIBC_LOCK_VEXOINFO | VLIBC_LOCK_EX_NB, 0), 0);
	testkit::write_file("/tmp/stdin", "");
	const int in = ::open("/tmp/stdin", O_RDONLY);
	ASSERT_EQ(::dup2(in, 0), 0);
	::close(in);
	ASSERT_EQ(::dup2(0, 100), 100);
	ASSERT_EQ(::chdir("/tmp"), 0);
}

TEST(ForkEx, PreparesTheChildAsEachFlagAsks)
{
	prepare_caller();
	// Built after prepare_caller, because it records the links of the streams as they are now;
	// taken earlier, standard input would count as "other".
	const Caller c;
	// What a child reports when nothing is prepared. Each case lays its changes over a copy of
	// this, so a flag that touches more than it should shows as a differing line.
	const Facts base = {
		{"nice", "5"},     {"env", env_names()},         {"lock", "open"},
		{"relock", "0"},   {"std", std_fact(c, false)}, {"fd100", "open"},
		{"session", "inherited"}, {"cwd", "/tmp"},      {"parent", "caller"},
		{"result", "pid"},
	};
	// The lock facts are in both no_locks and no_fds, since the lock's descriptor is one of those
	// closed. Detaching also changes what the caller gets: 1 instead of a pid.
	const Facts nice0 = {{"nice", "0"}}, path_only = {{"env", "PATH"}},
		    no_locks = {{"lock", "closed"}, {"relock", "-1"}}, devnull = {{"std", "null,null,null"}},
		    no_fds = {{"lock", "closed"}, {"relock", "-1"}, {"fd100", "closed"}},
		    detached = {{"parent", "other"}, {"result", "1"}}, own_session = {{"session", "own"}},
		    root_dir = {{"cwd", "/"}};
	const struct {
		int flags;
		std::vector<Facts> changes;
	} cases[] = {
		{0, {}},
		{VLIBC_FORK_PRIORITY, {nice0}},
		{VLIBC_FORK_ENV_PATH, {path_only}},
		{VLIBC_FORK_CLOSE_LOCK, {no_locks}},
		{VLIBC_FORK_DEVNULL, {devnull}},
		{VLIBC_FORK_CLOSE_FDS, {no_fds}},
		{VLIBC_FORK_DETACH, {detached}},
		{VLIBC_FORK_SETSID, {own_session}},
		{VLIBC_FORK_CHDIR, {root_dir}},
		{VLIBC_EXEC_FLAGS, {nice0, path_only, no_locks, devnull, own_session, root_dir}},
		{VLIBC_FORK_DETACH | VLIBC_FORK_DEVNULL, {detached, devnull}},
		{0xFF, {nice0, path_only, no_locks, devnull, no_fds, detached, own_session, root_dir}},
	};
	for (auto &k : cases) {
		SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << k.flags);
		Facts want = base;
		for (auto &change : k.changes)
			for (auto &[key, value] : change)
				want[key] = value;
		EXPECT_EQ(to_text(fork_ex_facts(k.flags, c)), to_text(want));
	}
}

TEST(ForkEx, ClosesDescriptorsWhereTheKernelLacksCloseRange)
{
	// The highest number a descriptor can have, 1023 for a limit of 1024. A closing loop that ends
	// one too early would leave it open.
	const int high = static_cast<int>(::sysconf(_SC_OPEN_MAX)) - 1;
	// Each case takes away one more method: the second makes close_range fail, and the third also
	// keeps /proc/self/fd from being opened.
	const struct {
		const char *how;
		const char *kemu;
	} cases[] = {
		{"close_range", ""},
		{"the listing of /proc/self/fd", "fail close_range 1 ENOSYS\n"},
		{"every number below the limit", "fail close_range 1 ENOSYS\nfail open 1 EACCES path=/proc/self/fd\n"},
	};
	for (auto &k : cases) {
		SCOPED_TRACE(k.how);
		testkit::kemu_configure(k.kemu);
		ASSERT_EQ(::dup2(2, 100), 100);
		ASSERT_EQ(::dup2(2, high), high);
		const pid_t pid = VLIBCProcForkEx(VLIBC_FORK_CLOSE_FDS);
		if (pid == 0)
			::_exit(!is_open(100) && !is_open(high) && is_open(0) && is_open(1) && is_open(2) ? 0 : 1);
		// -1 does not read as a normal exit, so a failed waitpid cannot pass for status 0.
		int status = -1;
		ASSERT_GT(pid, 0);
		::waitpid(pid, &status, 0);
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	}
	testkit::kemu_configure("");
}

TEST(ForkEx, FailedForksAreReported)
{
	testkit::SyslogCapture log("/dev/log");
	// A failed first fork is told only through the result and the error code, with or without
	// detaching. The middle process's failure also leaves a log line, and the caller still has to
	// get -1 and VLIBC_ERR_FORK.
	const struct {
		const char *kemu;
		int flags;
		int logged;
	} cases[] = {
		{"fail fork 1 EAGAIN\n", 0, 0},
		{"fail fork 1 EAGAIN\n", VLIBC_FORK_DETACH, 0},
		{"fail fork 2 EAGAIN\n", VLIBC_FORK_DETACH, 1}, // the middle process's fork
	};
	for (auto &k : cases) {
		SCOPED_TRACE(k.kemu + std::to_string(k.flags));
		testkit::kemu_configure(k.kemu);
		VLIBCErrSet(0);
		const auto before = log.messages();
		const pid_t pid = VLIBCProcForkEx(k.flags);
		// Reached only if the ordered failure did not happen; the child must leave, or it would
		// run the remaining tests a second time.
		if (pid == 0)
			::_exit(0);
		EXPECT_EQ(pid, -1);
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_FORK);
		auto msgs = log.messages();
		msgs.erase(msgs.begin(), msgs.begin() + static_cast<long>(before.size()));
		EXPECT_EQ(testkit::count_logged(msgs, "proc_fork_ex.cpp:N Failed to fork(). errno=[11/Resource temporarily unavailable]"),
			  k.logged);
	}
	testkit::kemu_configure("");
}

TEST(ProcFork, ChildStreamsGoToDevNullAndFailureIsOnlyLogged)
{
	const pid_t pid = VLIBCProcFork();
	if (pid == 0)
		::_exit(link_of(0) == "/dev/null" && link_of(1) == "/dev/null" && link_of(2) == "/dev/null" ? 0 : 1);
	ASSERT_GT(pid, 0);
	int status = -1;
	::waitpid(pid, &status, 0);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

	testkit::SyslogCapture log("/dev/log");
	testkit::kemu_configure("fail fork 1 EAGAIN\n");
	// A code unrelated to forking: finding it unchanged shows that the failure does not touch the
	// error code.
	VLIBCErrSet(VLIBC_ERR_NOT_FOUND);
	EXPECT_EQ(VLIBCProcFork(), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NOT_FOUND);
	testkit::kemu_configure("");
	EXPECT_EQ(testkit::count_logged(log.messages(), "proc_fork.cpp:N fork error, errno=Resource temporarily unavailable"),
		  1);
}

TEST(ProcForkNoWaitChild, TheWorkerIsDetachedWithQuietStreams)
{
	const Caller c;
	const int rc = VLIBCProcForkNoWaitChild();
	if (rc == 0) {
		testkit::report("/tmp/worker", std_fact(c, true) + (::getppid() == c.pid ? " caller" : " other"));
		::_exit(0);
	}
	EXPECT_EQ(rc, 1);
	EXPECT_EQ(testkit::await_report("/tmp/worker"), "null,null,null other");
}

TEST(ProcForkNoWaitChild, LeavesTheCallersOtherChildrenAlone)
{
	const pid_t other = ::fork();
	if (other == 0)
		::_exit(7);
	siginfo_t info{};
	// WNOWAIT leaves the child uncollected. If the call waited for just any child, it would take
	// this one's status, and the waitpid below would fail instead of giving 7.
	ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(other), &info, WEXITED | WNOWAIT), 0); // a zombie now
	const int rc = VLIBCProcForkNoWaitChild();
	if (rc == 0)
		::_exit(0);
	EXPECT_EQ(rc, 1);
	int status = -1;
	ASSERT_EQ(::waitpid(other, &status, 0), other);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
}

TEST(ProcForkNoWaitChild, FailedForksAreReported)
{
	testkit::SyslogCapture log("/dev/log");
	for (int nth : {1, 2}) {
		SCOPED_TRACE(nth);
		testkit::kemu_configure("fail fork " + std::to_string(nth) + " EAGAIN\n");
		VLIBCErrSet(0);
		const int rc = VLIBCProcForkNoWaitChild();
		if (rc == 0)
			::_exit(0);
		EXPECT_EQ(rc, -1);
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_FORK);
	}
	testkit::kemu_configure("");
	EXPECT_EQ(testkit::count_logged(log.messages(),
				       "proc_fork_no_wait_child.cpp:N Failed to fork(). errno=[11/Resource temporarily unavailable]"),
		  1);
}

TEST(Execl, ResultIsTheExitStatus)
{
	// A program that cannot be started still gives a status, 255, and leaves the error code at 0.
	// -1 with VLIBC_ERR_EXEC means there is no exit status: the program was killed by a signal or
	// the fork failed.
	const struct {
		const char *path, *a1, *a2;
		const char *kemu;
		int want, code;
	} cases[] = {
		{"/bin/sh", "-c", "exit 3", "", 3, 0},
		{"/bin/sh", "-c", "exit 0", "", 0, 0},
		{"/bin/sh", "-c", "kill -9 $$", "", -1, VLIBC_ERR_EXEC},
		{"/usr/bin/missing", nullptr, nullptr, "", 255, 0},
		{"/bin/sh", "-c", "exit 3", "fail fork 1 EAGAIN\n", -1, VLIBC_ERR_EXEC},
	};
	for (auto &k : cases) {
		SCOPED_TRACE(std::string(k.path) + " " + (k.a2 ? k.a2 : "") + " " + k.kemu);
		testkit::kemu_configure(k.kemu);
		VLIBCErrSet(0);
		EXPECT_EQ(VLIBCExecl(k.path, 0, k.a1, k.a2, nullptr), k.want);
		EXPECT_EQ(VLIBCErrGet(), k.code);
	}
	testkit::kemu_configure("");
}

TEST(Execl, RunsThePathWithTheArgumentsAsGiven)
{
	testkit::write_file("/tmp/args.sh", "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > /tmp/args\n", 0755);
	EXPECT_EQ(VLIBCExecl("/tmp/args.sh", 0, "a b", "", "$HOME;x", nullptr), 0);
	EXPECT_EQ(testkit::read_file("/tmp/args"), "/tmp/args.sh|a b||$HOME;x|");
}

TEST(Execl, DoesNotWaitForADetachedProgram)
{
	::alarm(60); // a wait for the program would never end: fail instead of hanging
	// Opening a fifo for reading blocks until a writer comes, so the program cannot end before
	// this test opens the other end.
	ASSERT_EQ(::mkfifo("/tmp/go", 0600), 0);
	EXPECT_EQ(VLIBCExecl("/bin/sh", VLIBC_FORK_DETACH, "-c", "read x < /tmp/go; echo \"$x\" > /tmp/done", nullptr), 0);
	// Only now does the program get its input.
	const int fd = ::open("/tmp/go", O_WRONLY);
	ASSERT_GE(fd, 0);
	ASSERT_EQ(::write(fd, "went\n", 5), 5);
	::close(fd);
	// The shell creates /tmp/done before echo writes to it, so the file may be seen while still
	// empty; the pause gives the text time to arrive.
	testkit::await_report("/tmp/done");
	::usleep(100000);
	EXPECT_EQ(testkit::read_file("/tmp/done"), "went\n");
	::alarm(0);
}

TEST(ExecForms, CollectTheStatusWhileTheCallerDoesNotKeepChildren)
{
	struct sigaction act {};
	act.sa_handler = SIG_DFL;
	// With SA_NOCLDWAIT the kernel drops a child's status at its exit and a plain waitpid fails
	// with ECHILD. The exec forms must get the 3 all the same and leave the caller's setting in
	// place, which the last check reads.
	act.sa_flags = SA_NOCLDWAIT;
	ASSERT_EQ(::sigaction(SIGCHLD, &act, nullptr), 0);
	char sh[] = "/bin/sh", c[] = "-c", script[] = "exit 3";
	char *argv[] = {sh, c, script, nullptr};
	EXPECT_EQ(VLIBCExecl("/bin/sh", 0, "-c", "exit 3", nullptr), 3);
	EXPECT_EQ(VLIBCExecv("/bin/sh", argv, 1), 3);
	struct sigaction now {};
	ASSERT_EQ(::sigaction(SIGCHLD, nullptr, &now), 0);
	EXPECT_TRUE(now.sa_flags & SA_NOCLDWAIT);
}

TEST(Exec, PreparedChildGetsAtMostFourArguments)
{
	ASSERT_EQ(::setenv("VEXO_EXTRA", "1", 1), 0);
	ASSERT_EQ(::chdir("/tmp"), 0);
	// /proc/$$ names the shell itself, not the tr or readlink beside it, and its environ file
	// shows what the shell was started with. Descriptor 1 is left out because the braces'
	// redirection has replaced it.
	const char script[] = "{ pwd; printf '%s|' \"$0\" \"$@\"; echo; tr '\\0' '\\n' < /proc/$$/environ | cut -d= -f1; "
			      "readlink /proc/$$/fd/0 /proc/$$/fd/2; } > /tmp/exec.out";
	EXPECT_EQ(VLIBCExec("/bin/sh", "-c", script, "zero", "one"), 0);
	EXPECT_EQ(testkit::read_file("/tmp/exec.out"), "/\nzero|one|\nPATH\n/dev/null\n/dev/null\n");

	// The first NULL ends the list.
	const struct {
		// In sh -c the argument after the script is $0 and $# counts those behind it, so "zero",
		// "one" gives 1 and "zero" alone 0. In the last row nothing is passed: the end of
		// /dev/null gives 0, where running the script would give 9.
		const char *a1, *a2, *a3, *a4;
		int want;
	} ends[] = {
		{"-c", "exit $#", "zero", "one", 1},
		{"-c", "exit $#", "zero", nullptr, 0},
		{"-c", "exit $#", nullptr, "one", 0},
		{nullptr, "-c", "exit 9", nullptr, 0}, // a shell reading commands from /dev/null
	};
	for (auto &k : ends)
		EXPECT_EQ(VLIBCExec("/bin/sh", k.a1, k.a2, k.a3, k.a4), k.want) << k.a2 << " " << (k.a3 ? k.a3 : "NULL");
}

TEST(Execv, UsesTheVectorUnchangedAndReportsTheStatus)
{
	// The path and the vector's first entry differ here: status 4 comes only if $0 is "custom" and
	// standard output is /dev/null.
	char sh[] = "/bin/sh", name[] = "custom", c[] = "-c",
	     check[] = "[ \"$0\" = custom ] && [ \"$(readlink /proc/$$/fd/1)\" = /dev/null ] && exit 4",
	     killed[] = "kill -9 $$", five[] = "exit 5";
	char *checked[] = {name, c, check, nullptr};
	char *kill9[] = {sh, c, killed, nullptr};
	char *exit5[] = {sh, c, five, nullptr};
	const struct {
		const char *path;
		char **argv;
		int wait;
		const char *kemu;
		int want, code;
	} cases[] = {
		{"/bin/sh", checked, 1, "", 4, 0},
		{"/bin/sh", kill9, 1, "", -1, VLIBC_ERR_EXEC},
		{"/usr/bin/missing", exit5, 1, "", 255, 0},
		{"/bin/sh", exit5, 1, "fail fork 1 EAGAIN\n", -1, VLIBC_ERR_EXEC},
		{"/bin/sh", exit5, 0, "", 0, 0},
	};
	for (auto &k : cases) {
		SCOPED_TRACE(std::string(k.path) + " " + k.argv[2] + " " + k.kemu);
		testkit::kemu_configure(k.kemu);
		VLIBCErrSet(0);
		EXPECT_EQ(VLIBCExecv(k.path, k.argv, k.wait), k.want);
		EXPECT_EQ(VLIBCErrGet(), k.code);
	}
	testkit::kemu_configure("");
	int status = -1;
	// The waited-for children are already collected, so -1 can only find the exit5 child started
	// with wait 0, whose call returned 0 and not 5.
	EXPECT_GT(::waitpid(-1, &status, 0), 0); // the one not waited for
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5);
	EXPECT_EQ(VLIBCExecv(nullptr, exit5, 1), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

TEST(ProcSystem, RunsTheCommandLine)
{
	// The result is a wait status, not the exit code: exit 5 arrives as 5 * 256 = 1280, so it
	// needs the macros.
	const int rc = VLIBCProcSystem("exit 5");
	EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 5);
	EXPECT_EQ(VLIBCProcSystem(nullptr), -1);
}

} // namespace

} // namespace vexo::test::core
