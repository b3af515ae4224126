// Crontab jobs: the job lines byte for byte, reading them back, changing only the job's own line
// (also when a read, write or rename of the rewrite fails), the file mode and the cron daemon's
// signal.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "disk_fixture.hpp"
#include "testkit/inside.hpp"
#include "testkit/kemu.hpp"
#include "testkit/log_lines.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexosdk/schedule.h"

namespace vexo::test::sdk {

namespace {

// Lines of the other writer and of the system, which no job function may touch.
const std::string kHead = "# system table\nSHELL=/bin/sh\n17\t*\t*\t*\t*\troot\t/tmp/vexoschedtask 3\n";

// The weekday mask has bit 0 for Sunday, so 34 (2 + 32) means Monday and Friday and 127 means
// every day. The argument order is hour, interval, last hour, minute, which differs from the order
// of the fields in a crontab line.
VEXOSCHEDULE job(int wday, int hour, int interval, int last, int minute, const char *command)
{
	VEXOSCHEDULE s{wday, hour, interval, last, minute, 0, ""};
	// The initializer has zeroed the whole array, so copying at most one byte less than its size
	// always leaves a terminating NUL.
	std::strncpy(s.command, command, sizeof s.command - 1);
	return s;
}

std::string crontab()
{
	return testkit::read_file(VEXO_CRONTAB);
}

mode_t crontab_mode()
{
	// A crontab that can't be examined gives mode 0, which matches neither 0644 nor 0600, so the
	// comparisons fail instead of passing by chance.
	struct stat st;
	return ::stat(VEXO_CRONTAB, &st) == 0 ? st.st_mode & 07777 : 0;
}

// The messages with line numbers as N, also in the "function (line)" form of the crontab lines.
std::vector<std::string> logged(testkit::SyslogCapture &log)
{
	std::vector<std::string> out;
	// The pattern is anchored at the start, so only a leading function name with its number is
	// rewritten: "VEXOCrontabLineUpdate (88) Failed" becomes "VEXOCrontabLineUpdate (N) Failed".
	for (auto &m : testkit::unlined(log.messages()))
		out.push_back(std::regex_replace(m, std::regex(R"(^(\w+) \(\d+\))"), "$1 (N)"));
	return out;
}

// A child that waits for SIGHUP and ends with status 7 when it came first, 0 when SIGTERM did;
// its pid in crond's pid file. Both stay blocked, so a SIGHUP sent before the SIGTERM is always
// the one taken.
struct Crond {
	pid_t pid;
	Crond()
	{
		// Blocking comes before the fork so that the child inherits the mask. Otherwise a signal
		// sent before the child reached its wait would end it by default action and lose the
		// answer.
		sigset_t set;
		sigemptyset(&set);
		sigaddset(&set, SIGHUP);
		sigaddset(&set, SIGTERM);
		sigprocmask(SIG_BLOCK, &set, nullptr);
		// An ignored signal is dropped even while blocked: the child must not inherit that.
		struct sigaction dfl{}, old{};
		dfl.sa_handler = SIG_DFL;
		sigaction(SIGHUP, &dfl, &old);
		pid = ::fork();
		if (pid == 0) {
			// The limit ends a child that nobody signals. A timeout returns -1 and so exits with
			// 0, the same as no SIGHUP.
			timespec limit{10, 0};
			::_exit(sigtimedwait(&set, nullptr, &limit) == SIGHUP ? 7 : 0);
		}
		// From here on only the parent runs, since the child leaves through _exit. It gets back
		// its own SIGHUP action and then unblocks both signals.
		sigaction(SIGHUP, &old, nullptr);
		sigprocmask(SIG_UNBLOCK, &set, nullptr);
		// The pid is published last, when the child already holds both signals blocked, so whoever
		// reads the file can't signal it too early.
		lay(VEXO_CROND_PID_FILE, std::to_string(pid) + "\n");
	}
	// Whether the SIGHUP came: the child is ended either way.
	bool hupped()
	{
		::kill(pid, SIGTERM);
		// Call this once for each object: waitpid reaps the child, and its pid means nothing
		// afterwards. With both signals pending Linux hands out the lower number first, SIGHUP (1)
		// before SIGTERM (15).
		int status = 0;
		::waitpid(pid, &status, 0);
		return WIFEXITED(status) && WEXITSTATUS(status) == 7;
	}
};

TEST(ScheduleLine, WritesTheFieldsByteForByte)
{
	// In the second row 34 has bits 1 and 5 set, giving "1,5", and hours 8 to 20 in steps of 4
	// give "8-20/4". In the third, 0x41 gives "0,6", and since first and last hour are both 5 the
	// interval of 2 is dropped. The fourth lacks only bit 0, so the days are listed instead of a
	// star.
	const struct {
		VEXOSCHEDULE s;
		const char *line;
	} kCases[] = {
		{job(127, 3, 0, 3, 30, "/bin/true"), "30\t3\t*\t*\t*\troot\t/bin/true"},
		{job(34, 8, 4, 20, 0, "/usr/bin/check"), "0\t8-20/4\t*\t*\t1,5\troot\t/usr/bin/check"},
		{job(0x41, 5, 2, 5, 59, "/usr/bin/sync a b"), "59\t5\t*\t*\t0,6\troot\t/usr/bin/sync a b"},
		{job(126, 0, 1, 23, 7, "/x"), "7\t0-23/1\t*\t*\t1,2,3,4,5,6\troot\t/x"},
	};
	for (auto &c : kCases) {
		// Each case starts from the system lines alone, so the job has no line to replace and must
		// be added at the end.
		lay(VEXO_CRONTAB, kHead);
		ASSERT_EQ(VEXOScheduleSetNoHup(&c.s, 0), 0) << c.line;
		EXPECT_EQ(crontab(), kHead + c.line + "\n");
		EXPECT_EQ(crontab_mode(), 0644u);
	}
}

TEST(ScheduleLine, ReadsBackWithTheParsingRules)
{
	testkit::SyslogCapture log("/dev/log");
	// A single hour reads back as interval 0, last hour equal to the first and one run; "8-20/4"
	// runs at 8, 12, 16 and 20, hence 4. Weekdays above 6 add no bit: "1,7" gives 2 and "0,9,0"
	// gives 1. Blanks of any mix separate fields and shrink to one space within the command. An
	// hour list, hour 24 and a missing user column fail.
	const struct {
		const char *line;
		int rc, wday, hour, interval, last, minute, runs;
		const char *command;
	} kCases[] = {
		{"30\t3\t*\t*\t*\troot\t/usr/bin/check", 1, 127, 3, 0, 3, 30, 1, "/usr/bin/check"},
		{"0\t8-20/4\t*\t*\t1,5\troot\t/usr/bin/check", 1, 34, 8, 4, 20, 0, 4, "/usr/bin/check"},
		{"5 6  * *\t1,7\troot\t/usr/bin/check  -a\t-b", 1, 2, 6, 0, 6, 5, 1, "/usr/bin/check -a -b"},
		{"5\t6\t*\t*\t0,9,0\troot\t/usr/bin/check", 1, 1, 6, 0, 6, 5, 1, "/usr/bin/check"},
		{"5\t6,7\t*\t*\t*\troot\t/usr/bin/check", -1, 0, 0, 0, 0, 0, 0, ""},
		{"5\t6-24/2\t*\t*\t*\troot\t/usr/bin/check", -1, 0, 0, 0, 0, 0, 0, ""},
		{"5\t6\t*\t*\t*\t/usr/bin/check", -1, 0, 0, 0, 0, 0, 0, ""},
	};
	for (auto &c : kCases) {
		// The comment line names the same command and comes first, so a search that did not skip
		// comments would stop at the wrong line.
		lay(VEXO_CRONTAB, kHead + "# /usr/bin/check in a comment\n" + c.line + "\n");
		VEXOSCHEDULE s{};
		EXPECT_EQ(VEXOScheduleGet("/usr/bin/check", &s), c.rc) << c.line;
		// The zeros in the failing rows are only fillers; the record is compared only when a job
		// was found.
		if (c.rc != 1)
			continue;
		EXPECT_EQ(std::vector<int>({s.wday, s.hour, s.interval, s.lastHour, s.minute, s.runCount}),
			  std::vector<int>({c.wday, c.hour, c.interval, c.last, c.minute, c.runs}))
			<< c.line;
		EXPECT_STREQ(s.command, c.command);
	}
	// Clearing the error first proves that the not-found code comes from the next lookup. A
	// missing job returns 0, while -1 is kept for failures.
	VLIBCErrSet(0);
	lay(VEXO_CRONTAB, kHead);
	VEXOSCHEDULE s{};
	EXPECT_EQ(VEXOScheduleGet("/usr/bin/check", &s), 0);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NOT_FOUND);
	EXPECT_EQ(VEXOScheduleGet(nullptr, &s), -1);
	EXPECT_EQ(VEXOScheduleGet("/usr/bin/check", nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);

	const auto msgs = logged(log);
	EXPECT_EQ(testkit::count_logged(msgs, "schedule_get.cpp:N wday field exceeded. : 9"), 1);
	EXPECT_EQ(testkit::count_logged(msgs, "schedule_get.cpp:N hour field format error. : 6,7"), 1);
	EXPECT_EQ(testkit::count_logged(msgs, "schedule_get.cpp:N hour field exceeded."), 1);
}

TEST(ScheduleSet, RefusesBadRecords)
{
	testkit::SyslogCapture log("/dev/log");
	lay(VEXO_CRONTAB, kHead);
	// Each record breaks one rule: a weekday bit beyond the seventh, hour 24, a last hour before
	// the first, interval 24, minutes 60 and -1, an empty command, and a newline that would
	// smuggle a second job line into the table.
	const VEXOSCHEDULE kBad[] = {
		job(128, 3, 0, 3, 30, "/bin/true"), job(127, 24, 0, 24, 30, "/bin/true"),
		job(127, 5, 1, 4, 30, "/bin/true"), job(127, 3, 24, 3, 30, "/bin/true"),
		job(127, 3, 0, 3, 60, "/bin/true"), job(127, 3, 0, 3, -1, "/bin/true"),
		job(127, 3, 0, 3, 30, ""),          job(127, 3, 0, 3, 30, "/bin/true\n* * * * * root /bin/evil"),
	};
	for (auto &s : kBad) {
		VLIBCErrSet(0);
		EXPECT_EQ(VEXOScheduleSet(&s, 0), -1) << s.command;
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
		EXPECT_EQ(VEXOScheduleSetNoHup(&s, 1), -1) << s.command;
	}
	VEXOSCHEDULE full = job(127, 3, 0, 3, 30, "");
	std::memset(full.command, 'x', sizeof full.command); // no terminating NUL
	EXPECT_EQ(VEXOScheduleSetNoHup(&full, 0), -1);
	// This leaves a terminated command of 1010 characters, so the missing NUL is no longer the
	// reason for the refusal, only the length is.
	std::memset(full.command + 1010, 0, 14); // one that no longer fits the job line
	EXPECT_EQ(VEXOScheduleSetNoHup(&full, 0), -1);
	EXPECT_EQ(VEXOScheduleSet(nullptr, 0), -1);
	EXPECT_EQ(VEXOScheduleSetNoHup(nullptr, 0), -1);
	EXPECT_EQ(crontab(), kHead);

	const auto msgs = logged(log);
	// The message holds hour, minute, interval, last hour and command but not the weekday, so this
	// text belongs to the record with mask 128.
	EXPECT_EQ(testkit::count_logged(msgs, "VEXOScheduleSet(N): time or command error 3,30,0,3,/bin/true"), 1);
	EXPECT_EQ(testkit::count_logged(msgs, "VEXOScheduleSetNoHup(N): time or command error 24,30,0,24,/bin/true"), 1);
	EXPECT_EQ(testkit::count_logged(msgs, "VEXOScheduleSet(N): PVEXOSCHEDULE is NULL"), 1);
	EXPECT_EQ(testkit::count_logged(msgs, "VEXOScheduleSetNoHup(N): PVEXOSCHEDULE is NULL"), 1);
}

TEST(ScheduleSet, ReplacesAppendsAndRemovesOnlyItsLine)
{
	const std::string tail = "0\t1\t*\t*\t*\troot\t/usr/bin/other\n";
	// The old line has another time and an extra argument, so it is found by its command and not
	// by equality. The line after it shows that a replacement keeps its place.
	lay(VEXO_CRONTAB, kHead + "1\t2\t*\t*\t*\troot\t/usr/bin/check --old\n" + tail);
	::chmod(VEXO_CRONTAB, 0600);
	VEXOSCHEDULE s = job(34, 8, 4, 20, 0, "/usr/bin/check");
	ASSERT_EQ(VEXOScheduleSetNoHup(&s, 0), 0);
	const std::string mine = "0\t8-20/4\t*\t*\t1,5\troot\t/usr/bin/check\n";
	EXPECT_EQ(crontab(), kHead + mine + tail);
	EXPECT_EQ(crontab_mode(), 0644u);

	// Appending twice leaves two equal lines more; a remove takes the first job line only.
	::chmod(VEXO_CRONTAB, 0600);
	// The mode was narrowed to 0600 before, so 0644 here shows that appending sets it too, not
	// only the rewrite.
	ASSERT_EQ(VEXOScheduleSetNoHup(&s, 1), 0);
	EXPECT_EQ(crontab_mode(), 0644u);
	ASSERT_EQ(VEXOScheduleSetNoHup(&s, 1), 0);
	EXPECT_EQ(crontab(), kHead + mine + tail + mine + mine);
	::chmod(VEXO_CRONTAB, 0600);
	ASSERT_EQ(VEXOScheduleRemoveNoHup("/usr/bin/check"), 0);
	EXPECT_EQ(crontab(), kHead + tail + mine + mine);
	EXPECT_EQ(crontab_mode(), 0644u);

	// A job without a line: set adds it at the end, remove is no error.
	VEXOSCHEDULE fresh = job(1, 4, 0, 4, 15, "/usr/bin/fresh");
	ASSERT_EQ(VEXOScheduleSetNoHup(&fresh, 0), 0);
	EXPECT_EQ(crontab(), kHead + tail + mine + mine + "15\t4\t*\t*\t0\troot\t/usr/bin/fresh\n");
	const std::string before = crontab();
	::chmod(VEXO_CRONTAB, 0600);
	// Nothing matches, yet the mode is back at 0644 afterwards: a remove without a hit still goes
	// through to the end.
	EXPECT_EQ(VEXOScheduleRemoveNoHup("/usr/bin/none"), 0);
	EXPECT_EQ(crontab(), before);
	EXPECT_EQ(crontab_mode(), 0644u);
	EXPECT_EQ(VEXOScheduleRemove(nullptr), -1);
	EXPECT_EQ(VEXOScheduleRemoveNoHup(""), -1) << "an empty command would name every line";
	EXPECT_EQ(VEXOCrontabLineUpdate(nullptr, "x", 0), -1);
	// The part before the newline is a valid line for a present job, so only the embedded newline
	// can cause the refusal.
	EXPECT_EQ(VEXOCrontabLineUpdate("/usr/bin/fresh", "1\t1\t*\t*\t*\troot\t/usr/bin/fresh\n* * * * * root /bin/evil", 0), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(crontab(), before);
}

TEST(ScheduleSet, ALongPresentLineIsNotReplacedButCanBeRemoved)
{
	testkit::SyslogCapture log("/dev/log");
	// The line has 150 characters before its newline: 15 for time and user, 15 for the command
	// with its space, and 120 for the argument.
	const std::string longLine = "0\t1\t*\t*\t*\troot\t/usr/bin/check " + std::string(120, 'a') + "\n";
	lay(VEXO_CRONTAB, kHead + longLine);
	VEXOSCHEDULE s = job(127, 3, 0, 3, 30, "/usr/bin/check");
	VLIBCErrSet(0);
	EXPECT_EQ(VEXOScheduleSetNoHup(&s, 0), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BUF_TOO_SMALL);
	EXPECT_EQ(crontab(), kHead + longLine);
	// Removing doesn't share the length limit of replacing, so the same line that blocked the set
	// can still be taken out.
	EXPECT_EQ(VEXOScheduleRemoveNoHup("/usr/bin/check"), 0);
	EXPECT_EQ(crontab(), kHead);
	const auto msgs = logged(log);
	EXPECT_EQ(testkit::count_logged(msgs, "VEXOCrontabLineUpdate (N) Failed to get line in crontab (0x100)"), 1);
	EXPECT_EQ(testkit::count_logged(msgs, "VEXOScheduleSetNoHup(N): fail to set the schedule to /etc/crontab"), 1);
}

TEST(ScheduleSet, AFailingStepLeavesTheCrontabUnchanged)
{
	testkit::SyslogCapture log("/dev/log");
	const std::string before = kHead + "1\t2\t*\t*\t*\troot\t/usr/bin/check --old\n";
	// Replace and remove write to a path that continues after "crontab" with a dot and then
	// rename, so their write rules carry that dot. Appending opens and writes the crontab itself.
	const struct {
		const char *rule;
		int append; // -1: remove
	} kCases[] = {
		{"fail read 1 EIO path=/etc/crontab\n", 0},
		{"fail write 1 ENOSPC path=/etc/crontab.\n", 0},
		{"fail rename 1 EIO path=/etc/crontab\n", 0},
		{"fail read 1 EIO path=/etc/crontab\n", -1},
		{"fail write 1 ENOSPC path=/etc/crontab.\n", -1},
		{"fail rename 1 EIO path=/etc/crontab\n", -1},
		{"fail open 1 EACCES path=/etc/crontab\n", 1},
		{"fail write 1 ENOSPC path=/etc/crontab\n", 1},
	};
	for (auto &c : kCases) {
		lay(VEXO_CRONTAB, before);
		::chmod(VEXO_CRONTAB, 0600);
		testkit::kemu_configure(c.rule);
		VEXOSCHEDULE s = job(127, 3, 0, 3, 30, "/usr/bin/check");
		const int rc = c.append < 0 ? VEXOScheduleRemoveNoHup("/usr/bin/check") : VEXOScheduleSetNoHup(&s, c.append);
		// The rule is lifted before the checks, because crontab() reads the very path that some
		// rules make fail.
		testkit::kemu_configure("");
		EXPECT_EQ(rc, -1) << c.rule << c.append;
		EXPECT_EQ(crontab(), before) << c.rule << c.append;
		// The 0600 set above must survive, so a failed call may not have adjusted the mode either.
		EXPECT_EQ(crontab_mode(), 0600u) << c.rule << c.append;
	}
	const auto msgs = logged(log);
	EXPECT_GE(testkit::count_logged(msgs, "VEXOScheduleRemoveNoHup(N): fail to remove schedule to /etc/crontab"), 1);
}

TEST(ScheduleHup, SignalsTheLiveDaemonOfThePidFile)
{
	testkit::SyslogCapture log("/dev/log");
	lay(VEXO_CRONTAB, kHead);
	VEXOSCHEDULE s = job(127, 3, 0, 3, 30, "/usr/bin/check");
	{
		// Every block needs a new child, as hupped() ends the previous one.
		Crond crond;
		ASSERT_EQ(VEXOScheduleSet(&s, 0), 0);
		EXPECT_TRUE(crond.hupped());
	}
	{
		Crond crond;
		ASSERT_EQ(VEXOScheduleRemove("/usr/bin/none"), 0) << "no line: still signalled";
		EXPECT_TRUE(crond.hupped());
	}
	{
		Crond crond;
		// A null line means removal, and the last argument asks for the signal; the block below
		// passes 0 there and expects none.
		ASSERT_EQ(VEXOCrontabLineUpdate("/usr/bin/check", nullptr, 1), 0);
		EXPECT_TRUE(crond.hupped());
	}
	{
		Crond crond;
		ASSERT_EQ(VEXOScheduleSetNoHup(&s, 0), 0);
		ASSERT_EQ(VEXOScheduleRemoveNoHup("/usr/bin/check"), 0);
		ASSERT_EQ(VEXOCrontabLineUpdate("/usr/bin/check", "1\t1\t*\t*\t*\troot\t/usr/bin/check", 0), 0);
		EXPECT_FALSE(crond.hupped());
	}
	// A pid file that is no regular file, or holds no positive pid, signals nothing and fails
	// nothing.
	::unlink(VEXO_CROND_PID_FILE);
	::mkdir(VEXO_CROND_PID_FILE, 0755);
	EXPECT_EQ(VEXOScheduleSet(&s, 0), 0);
	::rmdir(VEXO_CROND_PID_FILE);
	// Pid 0 must be refused before any kill, which would take it as the caller's whole process
	// group, this test included.
	for (const char *text : {"0\n", "garbage\n", ""}) {
		lay(VEXO_CROND_PID_FILE, text);
		EXPECT_EQ(VEXOScheduleSet(&s, 0), 0) << text;
		EXPECT_EQ(VEXOScheduleRemove("/usr/bin/check"), 0) << text;
	}
	const auto msgs = logged(log);
	// Four sets ran without a usable pid, one on the directory and three on these texts, but only
	// three messages are expected. The three removes make up the second count.
	EXPECT_EQ(testkit::count_logged(msgs, "schedule_set.cpp:N Failed to hup crond"), 3);
	EXPECT_EQ(testkit::count_logged(msgs, "crontab_line_update.cpp:N Failed to hup cornd"), 3);
}

} // namespace

} // namespace vexo::test::sdk
