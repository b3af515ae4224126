// Init jobs against the stateful initctl stand-in: status lines, start, stop and reload with their
// polls on a virtual clock, override files, SysV scripts, reference counts and the job sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "service_fixture.hpp"
#include "testkit/initctl_fake.hpp"
#include "testkit/inside.hpp"
#include "testkit/kemu.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexosdk/service.h"

namespace vexo::test::sdk {

namespace {

// initctl stands at /sbin/initctl, pauses take no time and every pause is traced.
void init_system()
{
	// The pause trace and the call record are removed at the end, so a test's counts begin at
	// zero.
	testkit::fake_initctl();
	::mkdir("/etc/init", 0755);
	testkit::kemu_configure("sleep virtual\ntrace sleep\n");
	::unlink("/.testkit/kemu.trace");
	::unlink("/.testkit/initctl/calls");
}

// The pauses traced so far.
std::vector<std::string> pauses()
{
	// The trace is read whole each time and not cleared, so a test that wants a fresh count
	// removes the file first. The prefix "sleep " has six characters, and what follows is the
	// length of the pause.
	std::vector<std::string> out;
	for (auto &line : testkit::read_lines("/.testkit/kemu.trace"))
		if (line.rfind("sleep ", 0) == 0)
			out.push_back(line.substr(6));
	return out;
}

// The expected trace of a poll that paused n times for one second each.
std::vector<std::string> ones(int n)
{
	return std::vector<std::string>(n, "1");
}

TEST(ServiceJobStatus, ReadsGoalAndStateFromTheFirstLine)
{
	init_system();
	// The word before the slash gives the goal, 0 for start and 1 for stop. The word after it
	// gives the state as a number, from 0 for waiting to 9 for post-stop.
	const struct {
		const char *status;
		int goal, state;
	} kCases[] = {{"start/running", 0, 5}, {"stop/waiting", 1, 0}, {"start/pre-start", 0, 2},
		      {"stop/post-stop", 1, 9}, {"start/spawned", 0, 3}, {"stop/killed", 1, 8}};
	for (auto &c : kCases) {
		testkit::initctl_job("j", c.status);
		// Neither value occurs in the table, so an output that is not written fails the
		// comparison.
		int goal = -1, state = -1;
		EXPECT_EQ(VLIBServicectlStatus("j", &goal, &state), 0) << c.status;
		EXPECT_EQ(goal, c.goal) << c.status;
		EXPECT_EQ(state, c.state) << c.status;
	}
	// The first has a state that is not known, the second lacks the goal and the slash. Both are
	// rejected with the same code and not mapped to some default.
	for (const char *bad : {"start/sleeping", "running"}) {
		testkit::initctl_job("j", bad);
		int goal, state;
		VLIBCErrSet(0);
		EXPECT_EQ(VLIBServicectlStatus("j", &goal, &state), -1) << bad;
		EXPECT_EQ(VLIBCErrGet(), 0x4000) << bad;
	}
	int goal, state;
	EXPECT_EQ(VLIBServicectlStatus("unknown", &goal, &state), -1) << "the refusal goes to standard error: no line";
	EXPECT_EQ(VLIBCErrGet(), 0x4000);
}

TEST(ServiceJobStart, StartsWaitsAndGivesUp)
{
	init_system();
	// The capture has to be in place before the start that times out, or its message would be
	// missed.
	testkit::SyslogCapture log("/dev/log");
	testkit::initctl_job("stopped", "stop/waiting");
	EXPECT_EQ(VLIBServicectlJobStart("stopped"), 0);
	EXPECT_EQ(testkit::initctl_status("stopped"), "start/running");
	testkit::initctl_job("running", "start/running");
	EXPECT_EQ(VLIBServicectlJobStart("running"), 0);
	// The status is asked first, and a running job gets no start call. For the stopped job one
	// start is enough, with no further query and no pause.
	EXPECT_EQ(testkit::initctl_calls(),
		  (std::vector<std::string>{"status stopped", "start stopped", "status running"}));
	EXPECT_TRUE(pauses().empty());

	// The list holds the answers to successive queries. The first two are not yet running and cost
	// one pause each, and the third ends the wait, which makes two.
	testkit::initctl_job("slow", "start/pre-start", {"start/pre-start", "start/post-start", "start/running"});
	EXPECT_EQ(VLIBServicectlJobStart("slow"), 0);
	EXPECT_EQ(pauses(), ones(2));

	::unlink("/.testkit/kemu.trace");
	// With no list of answers the job stays in pre-start, so the wait runs to its limit of 600
	// pauses.
	testkit::initctl_job("stuck", "start/pre-start");
	const time_t before = ::time(nullptr);
	EXPECT_EQ(VLIBServicectlJobStart("stuck"), -1);
	EXPECT_EQ(pauses(), ones(600));
	// The time is read from the emulated clock, so ten minutes pass for the code without the test
	// taking that long.
	EXPECT_GE(::time(nullptr) - before, 600) << "the virtual clock moved on";
	EXPECT_EQ(testkit::count_logged(log.messages(), "servicectl_job_start.cpp:N waiting job [stuck] state change to running timeout"), 1);

	// A refusal that means the job runs already is success; any other is not.
	testkit::initctl_job("raced", "stop/waiting");
	// The status query says stopped, so a start is issued and its refusal text decides the
	// outcome. This stands for a job that came up between the query and the start.
	testkit::initctl_job_file("raced", "fail_start", "initctl: Job is already running: raced\n");
	EXPECT_EQ(VLIBServicectlJobStart("raced"), 0);
	testkit::initctl_job_file("raced", "fail_start", "initctl: Unknown job: raced\n");
	EXPECT_EQ(VLIBServicectlJobStart("raced"), -1);
}

TEST(ServiceJobStop, StopsWaitsAndTakesRefusalsForSuccess)
{
	init_system();
	testkit::initctl_job("up", "start/running");
	EXPECT_EQ(VLIBServicectlJobStop("up"), 0);
	EXPECT_EQ(testkit::initctl_status("up"), "stop/waiting");
	testkit::initctl_job("down", "stop/waiting");
	EXPECT_EQ(VLIBServicectlJobStop("down"), 0);
	// Both texts mean that there is nothing left to stop, so the wanted state is reached.
	for (const char *refusal : {"initctl: Unknown instance: \n", "initctl: Job has already been stopped: up\n"}) {
		// The job is laid as running again for each text. Were it stopped, no stop call would be
		// made and the refusal would not be seen.
		testkit::initctl_job("up", "start/running");
		testkit::initctl_job_file("up", "fail_stop", refusal);
		EXPECT_EQ(VLIBServicectlJobStop("up"), 0) << refusal;
	}
	// A refusal that says nothing about the job being down is a real failure.
	testkit::initctl_job_file("up", "fail_stop", "initctl: Permission denied\n");
	EXPECT_EQ(VLIBServicectlJobStop("up"), -1);

	::unlink("/.testkit/kemu.trace");
	// The goal is stop already, but the job has not reached waiting. It counts as stopped only
	// there, so the wait uses up its 600 pauses.
	testkit::initctl_job("dying", "stop/killed");
	EXPECT_EQ(VLIBServicectlJobStop("dying"), -1);
	EXPECT_EQ(pauses(), ones(600));
}

TEST(ServiceJobReload, NeedsARunningJob)
{
	init_system();
	testkit::initctl_job("off", "stop/waiting");
	EXPECT_EQ(VLIBServicectlJobReload("off"), -1);
	EXPECT_EQ(VLIBCErrGet(), 0xD300);
	// A job whose goal is stop is turned away after a single query, with no waiting.
	EXPECT_EQ(testkit::initctl_calls(), std::vector<std::string>{"status off"}) << "initctl reload never ran";

	// A job that is still coming up is waited for: the first answer is post-start, which costs one
	// pause, and the second is running.
	testkit::initctl_job("late", "start/spawned", {"start/post-start", "start/running"});
	EXPECT_EQ(VLIBServicectlJobReload("late"), 0);
	EXPECT_EQ(pauses(), ones(1));
	EXPECT_EQ(testkit::read_file("/.testkit/initctl/jobs/late/reloads"), "reload\n");

	::unlink("/.testkit/kemu.trace");
	testkit::SyslogCapture log("/dev/log");
	testkit::initctl_job("stuck", "start/pre-start");
	EXPECT_EQ(VLIBServicectlJobReload("stuck"), -1);
	EXPECT_EQ(VLIBCErrGet(), 0xD300);
	// A reload gives up after 10 pauses, where a start or stop waits for 600.
	EXPECT_EQ(pauses(), ones(10));
	// State 2 is pre-start, by the same numbering as in the status test.
	EXPECT_EQ(testkit::count_logged(log.messages(), "servicectl_job_reload.cpp:N skip reload job stuck due to incorrect state 2"), 1);

	// The goal changes to stop during the wait, and a job on its way down is not reloaded.
	testkit::initctl_job("falls", "start/pre-start", {"stop/waiting"});
	EXPECT_EQ(VLIBServicectlJobReload("falls"), -1);
	EXPECT_EQ(VLIBCErrGet(), 0xD300);

	testkit::initctl_job("up", "start/running");
	// The job was running when queried and is gone by the time of the reload. With no process left
	// to reload, this refusal counts as success.
	testkit::initctl_job_file("up", "fail_reload", "initctl: Job is not running: up\n");
	EXPECT_EQ(VLIBServicectlJobReload("up"), 0);
}

TEST(ServiceJobCommand, NamesAreEscapedAndNeverCutShort)
{
	init_system();
	// Shell text in a name stays a name.
	const std::string odd = "a;touch /tmp/owned";
	// A running job named "a" exists, so a command that ended at the semicolon would succeed. The
	// expected -1 shows that the whole text was taken as the name.
	testkit::initctl_job(odd.substr(0, 1), "start/running");
	int goal, state;
	EXPECT_EQ(VLIBServicectlStatus(odd.c_str(), &goal, &state), -1);
	EXPECT_FALSE(testkit::exists("/tmp/owned"));
	EXPECT_EQ(testkit::initctl_calls(), std::vector<std::string>{"status " + odd});

	// A name whose command does not fit the command buffer fails before anything runs, where a
	// cut-short command would act on another job.
	::unlink("/.testkit/initctl/calls");
	// This job would answer if a longer name were cut to its first 200 characters.
	testkit::initctl_job(std::string(200, 'x'), "start/running");
	// Both lengths are refused while 200 still works, so the limit for a plain name lies between
	// 200 and 240.
	for (size_t len : {240, 300}) { // the command, then the escaped name, too long
		const std::string longName(len, 'x');
		VLIBCErrSet(0);
		EXPECT_EQ(VLIBServicectlStatus(longName.c_str(), &goal, &state), -1) << len;
		EXPECT_EQ(VLIBCErrGet(), 0x0D00) << len;
		EXPECT_EQ(VLIBServicectlJobStop(longName.c_str()), -1) << len;
		EXPECT_EQ(VLIBCErrGet(), 0x0D00) << len;
	}
	// The refusal comes while the command is being built, so not even a status query was sent.
	EXPECT_TRUE(testkit::initctl_calls().empty());
	const std::string fits(200, 'x');
	EXPECT_EQ(VLIBServicectlStatus(fits.c_str(), &goal, &state), 0);
}

TEST(ServiceJobOverride, ManualModeIsTheOverrideFile)
{
	init_system();
	// No override file exists yet, and a job without one is in automatic mode.
	EXPECT_EQ(VLIBServicectlIsJobEnabled("ftpd"), 1);
	ASSERT_EQ(VLIBServicectlJobDisable("ftpd"), 0);
	EXPECT_EQ(testkit::read_file("/etc/init/ftpd.override"), "manual\n");
	EXPECT_EQ(VLIBServicectlIsJobEnabled("ftpd"), 0);
	testkit::write_file("/etc/init/ftpd.override", "manual\nenv X=1\n");
	ASSERT_EQ(VLIBServicectlJobDisable("ftpd"), 0);
	EXPECT_EQ(testkit::read_file("/etc/init/ftpd.override"), "manual\nenv X=1\n") << "an existing file stays as it is";
	// Enabling removes the whole file, including lines other than "manual".
	ASSERT_EQ(VLIBServicectlJobEnable("ftpd"), 0);
	EXPECT_FALSE(testkit::exists("/etc/init/ftpd.override"));
	EXPECT_EQ(VLIBServicectlJobEnable("ftpd"), 0) << "nothing to remove";

	// Makes the rename onto the override file fail. That this fails the disabling shows that the
	// file is put in place by a rename.
	testkit::kemu_configure("fail rename 1 EIO path=ftpd.override\n");
	EXPECT_EQ(VLIBServicectlJobDisable("ftpd"), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x2800);
	testkit::kemu_configure("");
	// The failed attempt left no override file behind, so the job keeps its previous mode.
	EXPECT_EQ(VLIBServicectlIsJobEnabled("ftpd"), 1);
	struct stat st;
	EXPECT_EQ(::stat("/etc/init", &st), 0);
}

TEST(ServiceJobSysv, ScriptsRunWithTheirVerb)
{
	init_system();
	// The last command sets the script's exit status: it is 1 for reload and 0 for every other
	// verb. One script thus covers success and failure, and it records its path and arguments
	// before that.
	lay("/usr/vexo/etc/rc.sysv/nfs.sh", "#!/bin/sh\necho \"$0 $*\" >> /tmp/nfs.calls\n[ \"$1\" != reload ]\n");
	::chmod("/usr/vexo/etc/rc.sysv/nfs.sh", 0755);
	EXPECT_EQ(VLIBServicectlJobStartByType("nfs", VEXO_INIT_JOB_SYSV), 0);
	EXPECT_EQ(VLIBServicectlJobStopByType("nfs", VEXO_INIT_JOB_SYSV), 0);
	EXPECT_EQ(VLIBServicectlJobRestartByType("nfs", VEXO_INIT_JOB_SYSV), 0);
	// For a script, running means that its status verb exits with 0.
	EXPECT_EQ(VLIBServicectlIsJobRunning("nfs", VEXO_INIT_JOB_SYSV), 1);
	EXPECT_EQ(VLIBServicectlJobReloadByType("nfs", VEXO_INIT_JOB_SYSV), -1);
	EXPECT_EQ(VLIBCErrGet(), 0xD400);
	// One line per call: a restart is a single run with its own verb, not a stop followed by a
	// start.
	EXPECT_EQ(testkit::read_file("/tmp/nfs.calls"),
		  "/usr/vexo/etc/rc.sysv/nfs.sh start\n/usr/vexo/etc/rc.sysv/nfs.sh stop\n/usr/vexo/etc/rc.sysv/nfs.sh restart\n"
		  "/usr/vexo/etc/rc.sysv/nfs.sh status\n/usr/vexo/etc/rc.sysv/nfs.sh reload\n");
	// A missing script gives the same error as one that fails.
	EXPECT_EQ(VLIBServicectlStart("absent"), -1);
	EXPECT_EQ(VLIBCErrGet(), 0xD400);
	// The SysV calls never go through initctl.
	EXPECT_TRUE(testkit::initctl_calls().empty());

	EXPECT_EQ(VLIBServicectlJobStartByType("nfs", 2), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x0D00);
	// An unknown type cannot be told from a stopped job by the 0 alone; the error code makes the
	// difference.
	EXPECT_EQ(VLIBServicectlIsJobRunning("nfs", 2), 0);
	EXPECT_EQ(VLIBCErrGet(), 0x0D00);

	// Upstart: start removes the override file, stop writes it.
	testkit::initctl_job("smbd", "stop/waiting");
	// The job begins in manual mode, so the start has to undo that as well as run it.
	testkit::write_file("/etc/init/smbd.override", "manual\n");
	EXPECT_EQ(VLIBServicectlJobStartByType("smbd", VEXO_INIT_JOB_UPSTART), 0);
	EXPECT_FALSE(testkit::exists("/etc/init/smbd.override"));
	EXPECT_EQ(VLIBServicectlIsJobRunning("smbd", VEXO_INIT_JOB_UPSTART), 1);
	EXPECT_EQ(VLIBServicectlJobStopByType("smbd", VEXO_INIT_JOB_UPSTART), 0);
	// A stop by type also keeps the job from starting by itself later, which VLIBServicectlJobStop
	// is not asked to do.
	EXPECT_EQ(testkit::read_file("/etc/init/smbd.override"), "manual\n");
	EXPECT_EQ(VLIBServicectlIsJobRunning("smbd", VEXO_INIT_JOB_UPSTART), 0);
}

// Services a and b share the job "shared"; c is paused and also lists it.
void three_services(const std::string &global)
{
	// The three run keys are all different, so the reference count can show which of them holds a
	// job. The global settings come from the caller, and each job begins as running.
	lay(kDefaults + "a.cfg", R"({"auto_start": "no", "init_job_map": {"upstart": ["shared", "a-only"]}})");
	lay(kDefaults + "b.cfg", R"({"auto_start": "yes", "init_job_map": {"upstart": ["shared", "b-only"]}})");
	lay(kDefaults + "c.cfg", R"({"auto_start": "pause", "init_job_map": {"upstart": ["shared"]}})");
	lay(kDefaults + "global.setting", global);
	for (const char *job : {"shared", "a-only", "b-only"})
		testkit::initctl_job(job, "start/running");
}

TEST(ServiceJobSet, StopKeepsJobsAnotherEnabledServiceUses)
{
	init_system();
	three_services(R"({"brand-new-start-stop-job": []})");
	EXPECT_EQ(VLIBServiceInitJobReferenceCount("shared", VEXO_SERVICE_INFO_UPSTART), 1) << "b only: a is disabled, c paused";
	EXPECT_EQ(VLIBServiceInitJobReferenceCount("a-only", VEXO_SERVICE_INFO_UPSTART), 0);
	// The count is kept for Upstart jobs; asked for the SysV kind, it reports a bad parameter and
	// not a count of 0.
	EXPECT_EQ(VLIBServiceInitJobReferenceCount("shared", VEXO_SERVICE_INFO_SYSV), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x0D00);

	ServiceList jobs{"shared", "a-only"};
	// The shared job is passed over but the call still succeeds. Stopping it would take it away
	// from b, which is enabled.
	ASSERT_EQ(VLIBServicectlJobSetStop(jobs.p, 1), 0);
	EXPECT_EQ(testkit::initctl_status("shared"), "start/running");
	EXPECT_FALSE(testkit::exists("/etc/init/shared.override"));
	EXPECT_EQ(testkit::initctl_status("a-only"), "stop/waiting");
	EXPECT_EQ(testkit::read_file("/etc/init/a-only.override"), "manual\n");

	// Manual mode marks only the jobs no enabled service uses.
	::unlink("/etc/init/a-only.override");
	// Mode 1 is manual and 0 automatic. Just the override files change here.
	ASSERT_EQ(VLIBServicectlServiceJobModeSet("a", 1), 0);
	EXPECT_TRUE(testkit::exists("/etc/init/a-only.override"));
	EXPECT_FALSE(testkit::exists("/etc/init/shared.override"));
	ASSERT_EQ(VLIBServicectlServiceJobModeSet("a", 0), 0);
	EXPECT_FALSE(testkit::exists("/etc/init/a-only.override"));
}

TEST(ServiceJobSet, BrandNewJobsAreRestarted)
{
	init_system();
	three_services(R"({"brand-new-start-stop-job": ["b-only", "shared", "elsewhere"]})");
	ServiceList jobs{"a-only", "shared"};
	ServiceList brandNew;
	// The answer is the part common to both lists: b-only is not in the set asked about, and
	// elsewhere belongs to no service here.
	EXPECT_EQ(VLIBServiceIsBrandNewStartStopJob(jobs.p, &brandNew.p), 1);
	EXPECT_EQ(brandNew.items(), std::vector<std::string>{"shared"});
	// An empty set has nothing in common with the setting, so the answer is 0.
	ServiceList none;
	EXPECT_EQ(VLIBServiceIsBrandNewStartStopJob(none.p, &brandNew.p), 0);

	// Stop: a-only stops; shared, still used by b and brand-new, is restarted.
	ASSERT_EQ(VLIBServicectlJobSetStop(jobs.p, 0), 0);
	// A restart appears as status, stop, status, start, because the stop and the start each query
	// the job first. That makes two calls for a-only and four for shared.
	EXPECT_EQ(testkit::initctl_calls(), (std::vector<std::string>{"status a-only", "stop a-only", "status shared",
								       "stop shared", "status shared", "start shared"}));
	EXPECT_EQ(testkit::initctl_status("shared"), "start/running");

	// Start: a-only is started, shared restarted.
	::unlink("/.testkit/initctl/calls");
	ASSERT_EQ(VLIBServicectlJobSetStart(jobs.p, 0), 0);
	// The stop before left a-only down, so it needs a plain start, while shared is running and
	// goes through the full restart again.
	EXPECT_EQ(testkit::initctl_calls(), (std::vector<std::string>{"status a-only", "start a-only", "status shared",
								       "stop shared", "status shared", "start shared"}));
	// The override file written when a-only was stopped is removed by the start.
	EXPECT_FALSE(testkit::exists("/etc/init/a-only.override"));

	// Without the stop-on-first-error flag every job is tried.
	testkit::initctl_job("a-only", "stop/waiting");
	testkit::initctl_job_file("a-only", "fail_start", "initctl: boom\n");
	::unlink("/.testkit/initctl/calls");
	EXPECT_EQ(VLIBServicectlJobSetStart(jobs.p, 0), -1);
	// Two calls for the failing a-only and four for the restart of shared. The failure is still
	// reported at the end.
	EXPECT_EQ(testkit::initctl_calls().size(), 6u);
	::unlink("/.testkit/initctl/calls");
	EXPECT_EQ(VLIBServicectlJobSetStart(jobs.p, 1), -1);
	// With the flag set, the status query and the failed start of a-only are the last calls, and
	// shared is not reached.
	EXPECT_EQ(testkit::initctl_calls().size(), 2u);
}

// A process that reports the signal it receives, with its pid in the pid file.
pid_t signal_waiter(const std::string &pidFile, const std::string &report, int sig)
{
	// The signal is blocked before the fork so that the child inherits the mask. A signal that
	// arrives before sigwait() then stays pending, where its default action would end the child
	// with no report.
	sigset_t set;
	sigemptyset(&set);
	sigaddset(&set, sig);
	sigprocmask(SIG_BLOCK, &set, nullptr);
	const pid_t pid = ::fork();
	if (pid == 0) {
		int got = 0;
		sigwait(&set, &got);
		// The child reports through a file and leaves by _exit(), so it never returns into the
		// test code it was forked from.
		testkit::report(report, std::to_string(got));
		::_exit(0);
	}
	// Just the parent gets here; the child keeps the signal blocked for its wait.
	sigprocmask(SIG_UNBLOCK, &set, nullptr);
	// The file is written before the function returns, so the caller can signal through it at
	// once. The caller has to reap the child.
	lay(pidFile, std::to_string(pid) + "\n");
	return pid;
}

TEST(ServiceJobSet, ReloadSignalsDaemonsAndRestartsHupReplaceJobs)
{
	init_system();
	lay(kDefaults + "global.setting", R"({"hup-replace-by-restart-job": ["nginx"]})");
	for (const char *job : {"nginx", "vexorelayd"})
		testkit::initctl_job(job, "start/running");
	// The two daemons expect different signals, so a mix-up would show in the reports.
	const pid_t httpd = signal_waiter("/run/httpd/httpd-user.pid", "/tmp/httpd.report", SIGUSR1);
	const pid_t fpm = signal_waiter("/run/php-fpm/php-fpm.pid", "/tmp/fpm.report", SIGUSR2);

	// The list mixes three treatments: httpd-user and php-fpm are signalled through their pid
	// files, nginx is restarted by the setting above, and vexorelayd gets an ordinary initctl
	// reload.
	ServiceList jobs{"httpd-user", "nginx", "php-fpm", "vexorelayd"};
	ASSERT_EQ(VLIBServicectlJobSetReload(jobs.p, 1), 0);
	EXPECT_EQ(testkit::await_report("/tmp/httpd.report"), std::to_string(SIGUSR1));
	EXPECT_EQ(testkit::await_report("/tmp/fpm.report"), std::to_string(SIGUSR2));
	::waitpid(httpd, nullptr, 0);
	::waitpid(fpm, nullptr, 0);
	EXPECT_EQ(testkit::read_file("/.testkit/initctl/jobs/vexorelayd/reloads"), "reload\n");
	EXPECT_FALSE(testkit::exists("/.testkit/initctl/jobs/nginx/reloads"));
	// Although nginx stands before vexorelayd in the list, its restart comes last: the reloads are
	// done first. The two signalled daemons cause no initctl calls.
	EXPECT_EQ(testkit::initctl_calls(), (std::vector<std::string>{"status vexorelayd", "reload vexorelayd", "status nginx",
								       "stop nginx", "status nginx", "start nginx"}));
	EXPECT_EQ(jobs.items(), std::vector<std::string>{"nginx"}) << "the list is consumed down to the restarted jobs";

	// A daemon whose pid file names no process fails its reload.
	lay("/run/httpd/httpd-user.pid", "0\n");
	// For kill() a pid of 0 means the caller's whole process group, so a 0 in the file has to
	// count as no process.
	ServiceList again{"httpd-user"};
	EXPECT_EQ(VLIBServicectlJobSetReload(again.p, 0), -1);
}

} // namespace

} // namespace vexo::test::sdk
