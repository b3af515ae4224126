// The service control engine on fixture service graphs inside an appliance root: jobs under the
// stateful initctl stand-in (which also records the events emitted through it), hooks as small
// scripts, volumes from the mount table and the volume table, shares from the share database,
// the system-log events at the syslog daemon's socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "service_fixture.hpp"
#include "testkit/initctl_fake.hpp"
#include "testkit/inside.hpp"
#include "testkit/kemu.hpp"
#include "testkit/syslog_sink.hpp"
#include "vexocore/error.h"
#include "vexosdk/service.h"
#include "vexosdk/share.h"

namespace vexo::test::sdk {

namespace {

using Items = std::vector<std::string>;

// Calls one of the list-returning functions and copies its result out, so the ServiceList can go
// out of scope here. The items are returned even when fn fails, which the loop tests need: they
// check the list and the -1 of the same call. Without rc the return value is dropped.
Items list_of(int (*fn)(const char *, VLIBSZLIST **), const char *service, int *rc = nullptr)
{
	ServiceList out;
	const int r = fn(service, &out.p);
	if (rc)
		*rc = r;
	return out.items();
}

// A failed query comes back as -1, whatever the call may have written to s.
int status(const char *service)
{
	int s = -1;
	return VLIBServiceStatusGet(service, &s) == 0 ? s : -1;
}

int run_key(const char *service)
{
	// The call's own result is ignored. If it writes nothing, the caller sees this -1.
	int k = -1;
	VLIBServicecfgRunKeyGet(service, &k);
	return k;
}

// Unlike actions(), this leaves the record in place, so its size keeps growing through a test. It
// also holds the event's arguments, where the call record shows just "emit vexo.service.action".
std::vector<std::string> emits()
{
	return testkit::exists("/.testkit/initctl/emits") ? testkit::read_lines("/.testkit/initctl/emits") : Items{};
}

// The calls of the stand-in other than status queries.
Items actions()
{
	Items out;
	for (auto &c : testkit::initctl_calls())
		if (c.rfind("status ", 0) != 0)
			out.push_back(c);
	::unlink("/.testkit/initctl/calls");
	// Removing the record makes each call return what happened since the one before. An empty
	// result therefore proves that the steps in between drove no job, and a bare actions()
	// discards calls a test does not care about.
	return out;
}

TEST(ServiceGraph, TraversalsBothWaysAndLoops)
{
	engine_init();
	// The graph is a diamond: a needs b and d, and both of those need c. It shows whether a
	// service reached by two paths is listed twice.
	lay_service("a", "yes", {"ja"}, R"("required_vexoservice": ["b", "d"])");
	lay_service("b", "yes", {"jb"}, R"("required_vexoservice": ["c"])");
	lay_service("c", "yes", {"jc"});
	lay_service("d", "yes", {"jd"}, R"("required_vexoservice": ["c"])");
	// From a the walk goes through b down to c, so c is listed first, then b, then d, whose c is
	// already there. The starting service is not part of its own list.
	EXPECT_EQ(list_of(VLIBServiceTraversal, "a"), (Items{"c", "b", "d"})) << "dependencies first, each once";
	EXPECT_EQ(list_of(VLIBServiceTraversal, "c"), Items{});
	// Here a precedes b because it is reached through b as a dependent of a dependent. Reading the
	// list from the front thus takes a down before b and d.
	EXPECT_EQ(list_of(VLIBServiceReverseTraversal, "c"), (Items{"a", "b", "d"})) << "the deepest dependents first";
	EXPECT_EQ(list_of(VLIBServiceReverseTraversal, "a"), Items{});

	lay_service("x", "yes", {"jx"}, R"("required_vexoservice": ["y"])");
	lay_service("y", "yes", {"jy"}, R"("required_vexoservice": ["z"])");
	lay_service("z", "yes", {"jz"}, R"("required_vexoservice": ["x"])");
	int rc = 0;
	// The requirement chain x, y, z leads back to x. The call fails, yet the list is still filled,
	// with the chain as walked from the starting service.
	EXPECT_EQ(list_of(VLIBServiceTraversal, "x", &rc), (Items{"x", "y", "z"})) << "the chain that closed the loop";
	EXPECT_EQ(rc, -1);
	EXPECT_EQ(VLIBCErrGet(), 0xE900);
	// Walking backwards, y is needed by x, x by z and z by y again, which gives y, x, z.
	EXPECT_EQ(list_of(VLIBServiceReverseTraversal, "y", &rc), (Items{"y", "x", "z"}));
	EXPECT_EQ(VLIBCErrGet(), 0xE900);
	// A start has to resolve the same dependencies, so the loop surfaces with the same error code.
	EXPECT_EQ(VLIBServiceStart("x", 0), -1);
	EXPECT_EQ(VLIBCErrGet(), 0xE900);

	// The output list is mandatory for a traversal, in contrast to VLIBServiceResourceTraversal,
	// which accepts null.
	EXPECT_EQ(VLIBServiceTraversal("a", nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x0D00);
}

TEST(ServiceGraph, ConflictsWithinTheSetAreAnError)
{
	engine_init();
	lay_service("a", "yes", {"ja"}, R"("conflict_vexoservice": ["c", "e"])");
	lay_service("b", "yes", {"jb"}, R"("conflict_vexoservice": ["a", "c"])");
	// With a alone in the set, its conflicts c and e both lie outside it, so the call succeeds and
	// reports them.
	ServiceList set{"a"}, out;
	EXPECT_EQ(VLIBServiceConflictServGet(set.p, &out.p), 0);
	EXPECT_EQ(out.items(), (Items{"c", "e"}));

	// Service b conflicts with a, which is in the set too, so the call fails. The list then names
	// just the conflicting member, a, and not the outside conflicts c and e.
	ServiceList both{"a", "b"}, out2;
	// The message goes to standard output, so it is captured around the call. Googletest allows
	// one stdout capture at a time, so each must be collected before the next begins.
	testing::internal::CaptureStdout();
	EXPECT_EQ(VLIBServiceConflictServGet(both.p, &out2.p), -1);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "conflict and dependency error\n");
	EXPECT_EQ(VLIBCErrGet(), 0xED00);
	EXPECT_EQ(out2.items(), (Items{"a"}));

	// A service that conflicts with its own dependency cannot start.
	lay_service("web", "yes", {"jweb"}, R"("required_vexoservice": ["a"], "conflict_vexoservice": ["a"])");
	testing::internal::CaptureStdout();
	EXPECT_EQ(VLIBServiceStart("web", 0), -1);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "conflict and dependency error\n");
	EXPECT_EQ(VLIBCErrGet(), 0xED00);
	// The contradiction is found before any job is touched, so nothing has to be undone.
	EXPECT_TRUE(actions().empty());
}

// /volume1 mounted, /volume2 in the volume table but not mounted; shares "music" and the locked
// "vault".
void resources()
{
	lay("/run/vexostorage/volumetab", "/dev/md2 /volume1 normal none loc-internal cnr-internal\n"
					  "/dev/md3 /volume2 normal none loc-internal cnr-internal\n");
	::mkdir("/volume1", 0755);
	::mkdir("/volume2", 0755);
	// ASSERT_* needs a void function and returns from this helper alone. After a failure here the
	// calling test still runs on.
	ASSERT_EQ(::mount("tmpfs", "/volume1", "tmpfs", 0, nullptr), 0);
	// The mount is really a tmpfs, so the emulator is told to report ext4 for it.
	testkit::kemu_configure("sleep virtual\nstatfs /volume1 type=ext4\n");
	::mkdir("/usr/vexo", 0755);
	::mkdir("/usr/vexo/etc", 0755);
	VEXOSHAREDB *db = VEXOShareDBOpen();
	ASSERT_NE(db, nullptr);
	// The status bits are the one difference between the two shares, and 0x8 is what makes "vault"
	// unavailable.
	for (auto [name, st] : {std::pair{"music", 0}, std::pair{"vault", 0x8}}) {
		// The template merely borrows its strings. The casts are needed because the structure's
		// fields are not const.
		VEXOSHARE t{};
		t.name = const_cast<char *>(name);
		t.comment = const_cast<char *>("");
		t.path = const_cast<char *>("/volume1/x");
		t.keyLength = 32;
		t.status = st;
		// The share built from the template is a separate object and is freed once it has been
		// handed to the database, in every round of the loop.
		VEXOSHARE *s = VEXOShareAlloc(&t);
		VEXOShareDBSet(db, nullptr, s);
		VEXOShareFree(s);
	}
	VEXOShareDBClose(db);
}

TEST(ServiceResources, VolumesSharesAndReasons)
{
	engine_init();
	resources();
	// The kinds are bits: 1 for a volume, 2 for a share, 128 for a custom reason. Kind 4 is
	// refused as a bad parameter. A volume may be named with or without its leading slash. An err
	// of -1 means that the error code is not compared for that row.
	const struct {
		int kind;
		const char *item;
		int ready, err;
	} kCases[] = {{1, "volume1", 1, 0},  {1, "/volume1", 1, 0}, {1, "/volume2", 0, 0x8300}, {1, "/volume9", 0, -1},
		      {2, "music", 1, 0},    {2, "vault", 0, -1},   {2, "nothere", 0, -1},      {128, "maintenance", 0, -1},
		      {4, "job", 0, 0x0D00}};
	for (auto &c : kCases) {
		// Clearing the error first keeps a code left by an earlier row from satisfying this one,
		// and lets the rows with err 0 prove that success sets no error.
		VLIBCErrSet(0);
		EXPECT_EQ(VLIBServiceResourceCheck(c.kind, c.item), c.ready) << c.item;
		if (c.err >= 0) {
			EXPECT_EQ(VLIBCErrGet(), c.err) << c.item;
		}
	}

	// Both services name volume2, so the result shows whether a resource missing twice is reported
	// twice. From db come volume2 and the locked vault, while volume1 is ready.
	lay_service("db", "yes", {"jdb"}, R"("required_resource": {"volume": ["volume2", "volume1"], "share": ["vault"]})");
	lay_service("web", "yes", {"jweb"}, R"("required_vexoservice": ["db"], "required_resource": {"volume": ["volume2"], "share": ["music"]})");
	// A held custom reason is kept in the runtime directory, apart from the service's own
	// definition, and counts as a missing resource.
	lay("/run/vexoservice/service/web.cfg", R"({"custom": ["upgrade"]})");
	ServiceList missing;
	// The result is 0 when something is missing and 1 when all is ready. The dependencies'
	// resources count too: vault is required by db, not by web.
	EXPECT_EQ(VLIBServiceResourceTraversal("web", 1 | 2 | 128, &missing.p), 0);
	EXPECT_EQ(missing.items(), (Items{"volume2", "vault", "upgrade"})) << "each item once, by kind";
	// Limited to shares, web's own music is ready, so the 0 comes from db's vault.
	EXPECT_EQ(VLIBServiceResourceTraversal("web", 2, nullptr), 0);
	lay_service("ok", "yes", {"jok"}, R"("required_resource": {"volume": ["/volume1"], "share": ["music"]})");
	EXPECT_EQ(VLIBServiceResourceTraversal("ok", 1 | 2 | 128, nullptr), 1);

	// A start whose resources are missing pauses the service and leaves the jobs alone.
	EXPECT_EQ(VLIBServiceStart("web", 0), -2);
	EXPECT_EQ(VLIBCErrGet(), 0xEB00);
	// The service was laid as enabled. The refused start changes its run key to pause, so the wish
	// to run is kept.
	EXPECT_EQ(run_key("web"), VEXO_SERVICE_RUNKEY_PAUSE);
	EXPECT_TRUE(actions().empty());
	// A service running by its jobs is stopped (4) while a volume of its own is missing.
	testkit::initctl_job("jdb", "start/running");
	// The job alone would say running, but db's volume2 is not mounted. Service ok gives the
	// counterpart: its job runs and both its resources are ready.
	EXPECT_EQ(status("db"), VEXO_SERVICE_STATUS_STOPPED);
	testkit::initctl_job("jok", "start/running");
	EXPECT_EQ(status("ok"), VEXO_SERVICE_STATUS_RUNNING);
}

TEST(ServiceStart, DependenciesFirstThenTheServiceWithItsEvent)
{
	engine_init();
	// The sink must be listening before the first start, or the event record would have nowhere to
	// go.
	testkit::SyslogSink sink("/var/run/syslog");
	// The placeholder [@1] is filled with the service's display name, so the record reads "Web
	// Station" and not "web".
	lay("/usr/vexo/vexosdk/texts/enu/events",
	    "[13900000]\n13900001=\"Service [@1] started.\"\n13900003=\"Service [@1] failed to start.\"\n");
	::setenv("USERNAME", "SYSTEM", 1);
	// The dependency is disabled on purpose: without force this blocks web, and with force it gets
	// enabled.
	lay_service("db", "no", {"jdb"});
	lay_service("web", "yes", {"jweb", "jweb2"}, R"("required_vexoservice": ["db"], "service_name": "Web Station")");
	EXPECT_EQ(status("web"), VEXO_SERVICE_STATUS_STOPPED);

	EXPECT_EQ(VLIBServiceStart("web", 0), -2) << "a disabled dependency";
	EXPECT_EQ(VLIBCErrGet(), 0xEA00);
	// A start blocked by a dependency pauses the service, just as one blocked by a missing
	// resource does.
	EXPECT_EQ(run_key("web"), VEXO_SERVICE_RUNKEY_PAUSE);
	EXPECT_TRUE(actions().empty());
	EXPECT_TRUE(emits().empty());

	EXPECT_EQ(VLIBServiceStart("web", 1), 0);
	// The dependency's job comes first, then web's two jobs in their listed order. The single
	// event belongs to web; db is started without one.
	EXPECT_EQ(actions(), (Items{"start jdb", "start jweb", "start jweb2", "emit vexo.service.action"}));
	EXPECT_EQ(run_key("db"), VEXO_SERVICE_RUNKEY_ENABLE);
	EXPECT_EQ(run_key("web"), VEXO_SERVICE_RUNKEY_ENABLE);
	EXPECT_EQ(status("web"), VEXO_SERVICE_STATUS_RUNNING);
	EXPECT_EQ(emits(), Items{"emit vexo.service.action SERVICE_NAME=web SERVICE_ACTION=start"}) << "waits: no --no-wait";
	auto texts = sink.texts(1);
	// This must stop the test on a mismatch, since texts[0] is read next.
	ASSERT_EQ(texts.size(), 1u);
	// In a syslog priority the facility is multiplied by eight and the severity added: 14 is 1 * 8
	// + 6, a user-level informational message.
	EXPECT_EQ(texts[0].substr(0, 4), "<14>");
	// Characters 4 to 22 are left out of the comparison. The user name in the record is the
	// USERNAME set above.
	EXPECT_EQ(texts[0].substr(23), " System SYSTEM:\tService [Web Station] started.");

	// Running already: nothing is done, emitted or logged.
	EXPECT_EQ(VLIBServiceStart("web", 0), 0);
	EXPECT_TRUE(actions().empty());
	// Both records are cumulative, so a count that is still 1 means this second start added
	// nothing.
	EXPECT_EQ(emits().size(), 1u);
	EXPECT_EQ(sink.records().size(), 1u);

	// A job that fails: the start fails, the dependency started before it stays started.
	VLIBServiceStop("web", 1);
	VLIBServiceStop("db", 1);
	// Discards the calls made by the two stops.
	actions();
	// The refusal is put on the second job, so jweb has already been started when the start of web
	// fails.
	testkit::initctl_job_file("jweb2", "fail_start", "initctl: boom\n");
	EXPECT_EQ(VLIBServiceStart("web", 1), -1);
	EXPECT_EQ(run_key("db"), VEXO_SERVICE_RUNKEY_ENABLE);
	// In contrast to a blocked start, which leaves the key at pause, a failed job leaves the
	// service disabled.
	EXPECT_EQ(run_key("web"), VEXO_SERVICE_RUNKEY_DISABLE);
	EXPECT_EQ(sink.texts(2).back().substr(23), " System SYSTEM:\tService [Web Station] failed to start.");

	// The cast gives both elements the same type, which the braced list needs for its deduction.
	for (const char *refused : {"system", static_cast<const char *>(nullptr)}) {
		VLIBCErrSet(0);
		EXPECT_EQ(VLIBServiceStart(refused, 0), -1);
		EXPECT_EQ(VLIBCErrGet(), 0x0D00);
		EXPECT_EQ(VLIBServiceStop(refused, 0), -1);
		EXPECT_EQ(VLIBServiceRestart(refused), -1);
		EXPECT_EQ(VLIBServicePause(refused), -1);
		EXPECT_EQ(VLIBServiceResume(refused), -1);
		EXPECT_EQ(VLIBCErrGet(), 0x0D00);
	}
	Log log;
	// Empties the log, so that the count below covers the reload alone. The reload's own result is
	// not looked at.
	log.take();
	VLIBServiceReload("system");
	EXPECT_EQ(testkit::count_logged(log.take(), "service_reload.cpp:N vexoservice: reload [system]."), 1)
		<< "a reload of system is not refused";
}

TEST(ServiceStart, ConflictingServicesAreStoppedOnlyByForce)
{
	engine_init();
	// Of the two services in conflict with sftp, ftp is enabled and running while tftp is
	// disabled, so one must be stopped and the other must not appear in the calls.
	lay_service("ftp", "yes", {"jftp"}, "", "start/running");
	lay_service("sftp", "yes", {"jsftp"}, R"("conflict_vexoservice": ["ftp", "tftp"], "service_name": "SFTP")");
	lay_service("tftp", "no", {"jtftp"});
	EXPECT_EQ(VLIBServiceStart("sftp", 0), -1);
	EXPECT_EQ(VLIBCErrGet(), 0xEC00) << "the start-failed log record leaves the reason";
	EXPECT_STREQ(VLIBCErrorGetFile(), "service_start.cpp");
	EXPECT_TRUE(actions().empty());
	EXPECT_EQ(VLIBServiceStart("sftp", 1), 0);
	// The conflicting service is stopped completely, its event included, before the first job of
	// sftp starts, so the two never run side by side.
	EXPECT_EQ(actions(), (Items{"stop jftp", "emit vexo.service.action", "start jsftp", "emit vexo.service.action"}))
		<< "the disabled one is left alone";
	// Stopping by force is lasting: ftp is disabled and its job goes to manual mode, so it does
	// not come back by itself.
	EXPECT_EQ(run_key("ftp"), VEXO_SERVICE_RUNKEY_DISABLE);
	EXPECT_EQ(testkit::read_file("/etc/init/jftp.override"), "manual\n");
}

TEST(ServiceStop, DependentsFirstAndOnlyByForce)
{
	engine_init();
	// The job jshared is listed by db, by the disabled off and by the enabled other. Just the last
	// of these keeps it alive when db stops.
	lay_service("db", "yes", {"jdb", "jshared"}, "", "start/running");
	lay_service("web", "yes", {"jweb"}, R"("required_vexoservice": ["db"])", "start/running");
	lay_service("off", "no", {"joff", "jshared"}, R"("required_vexoservice": ["db"])");
	lay_service("other", "yes", {"jshared"}, "", "start/running");
	// The enabled dependent web blocks a stop without force, and the refusal comes before any job
	// is touched.
	EXPECT_EQ(VLIBServiceStop("db", 0), -2);
	EXPECT_EQ(VLIBCErrGet(), 0xEA00);
	EXPECT_TRUE(actions().empty());

	EXPECT_EQ(VLIBServiceStop("db", 1), 0);
	// The dependent goes down before the service it needs. It is stopped without an event of its
	// own, unlike a conflicting service stopped by a start.
	EXPECT_EQ(actions(), (Items{"stop jweb", "stop jdb", "emit vexo.service.action"}))
		<< "the disabled dependent is left; jshared stays for the enabled service that uses it";
	EXPECT_EQ(emits(), Items{"emit vexo.service.action SERVICE_NAME=db SERVICE_ACTION=stop"});
	// A forced stop disables the dependent, where a pause would leave it able to resume.
	EXPECT_EQ(run_key("web"), VEXO_SERVICE_RUNKEY_DISABLE);
	EXPECT_EQ(run_key("db"), VEXO_SERVICE_RUNKEY_DISABLE);
	EXPECT_EQ(testkit::initctl_status("jshared"), "start/running");
	EXPECT_EQ(VLIBServiceStop("db", 0), 0) << "already stopped";
	EXPECT_TRUE(actions().empty());
}

TEST(ServicePause, ByReasonUntilTheLastReasonGoes)
{
	engine_init();
	lay_service("nfs", "yes", {"jnfs"}, "", "start/running");
	lay_service("web", "yes", {"jweb"}, R"("required_vexoservice": ["nfs"])", "start/running");
	EXPECT_EQ(VLIBServicePauseByReason("nfs", "upgrade"), 0);
	// Pausing takes the dependent down first, as a stop does, and the one event is for nfs.
	EXPECT_EQ(actions(), (Items{"stop jweb", "stop jnfs", "emit vexo.service.action"}));
	EXPECT_EQ(status("nfs"), VEXO_SERVICE_STATUS_PAUSED);
	EXPECT_EQ(status("web"), VEXO_SERVICE_STATUS_PAUSED);
	EXPECT_EQ(VLIBServiceIsEnabled("nfs"), 1) << "paused counts as enabled";
	// A second reason is added to a service that is already paused. Both must be released before
	// it may run again.
	EXPECT_EQ(VLIBServicePauseByReason("nfs", "repair"), 0);
	EXPECT_EQ(VLIBServiceIsContainCustomReason("nfs"), 1);
	EXPECT_EQ(VLIBServicePause("nfs"), 0) << "already paused";
	EXPECT_TRUE(actions().empty());

	// A start while a reason is held pauses again.
	EXPECT_EQ(VLIBServiceStart("nfs", 0), -2);
	// Releasing "upgrade" leaves "repair" held, so the service stays paused. The empty call record
	// below covers this step and the refused start before it.
	EXPECT_EQ(VLIBServiceResumeByReason("nfs", "upgrade"), 0);
	EXPECT_EQ(status("nfs"), VEXO_SERVICE_STATUS_PAUSED);
	EXPECT_TRUE(actions().empty());
	EXPECT_EQ(VLIBServiceResumeByReason("nfs", "repair"), 0);
	EXPECT_EQ(VLIBServiceIsContainCustomReason("nfs"), 0);
	// The order is the reverse of the pause, since web needs nfs running. Here each of the two
	// services gets its own event.
	EXPECT_EQ(actions(), (Items{"start jnfs", "emit vexo.service.action", "start jweb", "emit vexo.service.action"}))
		<< "the service, then its dependents";
	EXPECT_EQ(status("nfs"), VEXO_SERVICE_STATUS_RUNNING);
	EXPECT_EQ(status("web"), VEXO_SERVICE_STATUS_RUNNING);
}

TEST(ServiceRestartReload, SkipsWhatIsNotEnabled)
{
	engine_init();
	lay_service("up", "yes", {"jup"}, "", "start/running");
	lay_service("down", "yes", {"jdown"});
	lay_service("off", "no", {"joff"});
	lay_service("held", "pause", {"jheld"});
	// A restart is a stop and a start followed by one event; a reload is one call followed by one
	// event.
	EXPECT_EQ(VLIBServiceRestart("up"), 0);
	EXPECT_EQ(VLIBServiceReload("up"), 0);
	EXPECT_EQ(VLIBServiceRestart("down"), 0) << "a stopped service is restarted too";
	// Skipping counts as success: the disabled and the paused service return 0 and leave no trace
	// in the calls.
	for (const char *s : {"off", "held"}) {
		EXPECT_EQ(VLIBServiceRestart(s), 0);
		EXPECT_EQ(VLIBServiceReload(s), 0);
	}
	// The job of down was not running, so its restart shows a start with no stop before it.
	EXPECT_EQ(actions(), (Items{"stop jup", "start jup", "emit vexo.service.action", "reload jup",
				    "emit vexo.service.action", "start jdown", "emit vexo.service.action"}));
}

// A hook script that records its argument in /tmp/<name>.calls and exits with status.
std::string hook(const std::string &name, int status = 0)
{
	// Inside this function the parameter hides the status() helper.
	const std::string path = "/usr/vexo/bin/" + name;
	// The argument is written before the exit, so a hook that is meant to fail still records its
	// run. Lines are appended, so repeated runs show up as repeated lines.
	lay(path, "#!/bin/sh\necho \"$*\" >> /tmp/" + name + ".calls\nexit " + std::to_string(status) + "\n");
	::chmod(path.c_str(), 0755);
	return path;
}

// The record is not cleared by reading. An empty string means the hook has not run.
std::string hook_calls(const std::string &name)
{
	return testkit::exists("/tmp/" + name + ".calls") ? testkit::read_file("/tmp/" + name + ".calls") : "";
}

TEST(ServiceHooks, HooksActAndJobsFollowIntoManualMode)
{
	engine_init();
	lay_service("smb", "no", {"smbd", "shared"},
		"\"start_hook\": \"" + hook("smb-start") + "\", \"stop_hook\": \"" + hook("smb-stop") +
			"\", \"status_hook\": \"" + hook("smb-status") + "\"");
	lay_service("other", "yes", {"shared"}, "", "start/running");
	// Starts the job in manual mode, so that its return to automatic mode can be observed.
	testkit::write_file("/etc/init/smbd.override", "manual\n");
	// The service itself is disabled and still starts without force; it is a disabled dependency
	// that would block it.
	EXPECT_EQ(VLIBServiceStart("smb", 0), 0);
	EXPECT_EQ(hook_calls("smb-start"), "start\n");
	EXPECT_FALSE(testkit::exists("/etc/init/smbd.override")) << "back to automatic after the start hook";
	EXPECT_EQ(status("smb"), VEXO_SERVICE_STATUS_RUNNING) << "the status hook answers, jobs automatic";
	// One line in total: the hook has run once, although both a start and a status query came
	// before.
	EXPECT_EQ(hook_calls("smb-status"), "status\n");
	EXPECT_EQ(actions(), Items{"emit vexo.service.action"}) << "no job is driven";

	EXPECT_EQ(VLIBServicePause("smb"), 0);
	EXPECT_EQ(hook_calls("smb-stop"), "stop\n") << "a pause runs the stop hook";
	// The stop hook replaces stopping the jobs, but their mode is still changed: smbd goes to
	// manual, while the job also used by other keeps its mode.
	EXPECT_EQ(testkit::read_file("/etc/init/smbd.override"), "manual\n");
	EXPECT_FALSE(testkit::exists("/etc/init/shared.override")) << "still used by an enabled service";

	// A failing hook fails the action and says so.
	lay_service("bad", "yes", {"jbad"}, "\"restart_hook\": \"" + hook("bad-restart", 3) + "\"", "start/running");
	Log log;
	// Drops earlier messages, so the count below belongs to the restart.
	log.take();
	EXPECT_EQ(VLIBServiceRestart("bad"), -1);
	EXPECT_EQ(testkit::count_logged(log.take(), "service_init_job_action.cpp:N Failed to exec [/usr/vexo/bin/bad-restart] "
							 "[restart][0x2A00 service_init_job_action.cpp:N]"),
		  1);
}

TEST(ServiceTypeReload, FileProtocolServicesOnceEach)
{
	engine_init();
	// The services smb and afp share a job, nfs is disabled, ftp is paused, web spells the flag
	// "Yes" and dav has a reload hook. Each tests a different rule of the reload by type.
	lay_service("smb", "yes", {"smbd", "shared"}, R"("is_file_protocol": "yes")", "start/running");
	lay_service("afp", "yes", {"afpd", "shared"}, R"("is_file_protocol": "yes")", "start/running");
	lay_service("nfs", "no", {"nfsd"}, R"("is_file_protocol": "yes")", "start/running");
	lay_service("ftp", "pause", {"ftpd"}, R"("is_file_protocol": "yes")", "start/running");
	lay_service("web", "yes", {"httpd"}, R"("is_file_protocol": "Yes")", "start/running");
	lay_service("dav", "yes", {"davd"}, "\"is_file_protocol\": \"yes\", \"reload_hook\": \"" + hook("dav-reload") + "\"",
		"start/running");
	ServiceList byType;
	// The list goes by the flag alone, so it includes the disabled nfs and the paused ftp: smb,
	// afp, nfs, ftp and dav make five.
	EXPECT_EQ(VLIBServiceListByType(VLIB_SERVICE_TYPE_FILE_PROTOCOL, &byType.p), 5);
	EXPECT_EQ(VLIBServiceTypeReload(VLIB_SERVICE_TYPE_FILE_PROTOCOL), 0);
	auto got = actions();
	// Sorting keeps the check independent of the order in which the services are visited.
	std::sort(got.begin(), got.end());
	// The shared job is reloaded once for two services, and davd is missing because its hook acts
	// instead. No event is emitted, unlike a reload of a single service.
	EXPECT_EQ(got, (Items{"reload afpd", "reload shared", "reload smbd"}));
	EXPECT_EQ(hook_calls("dav-reload"), "reload\n");

	EXPECT_EQ(VLIBServiceIsFileProtocol("web"), 0) << "only \"yes\" holds";
	EXPECT_EQ(VLIBServiceIsApp("web"), 1) << "an application unless \"no\"";
	// The two sensitivities left out of this definition must read as 0, so an absent flag means
	// no.
	lay_service("core", "yes", {"jcore"}, R"("is_application": "no", "ip_sensitive": "yes")");
	EXPECT_EQ(VLIBServiceIsApp("core"), 0);
	EXPECT_EQ(VLIBServiceIsIpSensitive("core"), 1);
	EXPECT_EQ(VLIBServiceIsMtuSensitive("core"), 0);
	EXPECT_EQ(VLIBServiceIsHostnameSensitive("core"), 0);
}

TEST(ServiceDdns, ScriptAndSignalsBehindThePidFiles)
{
	engine_init();
	lay("/usr/vexo/etc/rc.d/S09DDNS.sh", "#!/bin/sh\necho \"$*\" >> /tmp/ddns.calls\n");
	::chmod("/usr/vexo/etc/rc.d/S09DDNS.sh", 0755);
	EXPECT_EQ(VEXOServiceDDNSDaemonAction(0), 1);
	EXPECT_EQ(VEXOServiceDDNSDaemonAction(5), 1);
	// With no daemon to signal the answer is 0, which is neither the 1 of success nor the -1 of a
	// failed script.
	EXPECT_EQ(VEXOServiceDDNSDaemonAction(1), 0) << "the daemon does not run";
	EXPECT_EQ(VEXOServiceDDNSDaemonAction(4), 0);
	EXPECT_EQ(VEXOServiceDDNSDaemonAction(2), 1);
	EXPECT_EQ(VEXOServiceDDNSDaemonAction(3), 1);

	// A live daemon (really sleeping), and a heartbeat daemon whose pid file is stale.
	testkit::kemu_configure("");
	// The sleep program is copied under the daemon's path so that the process shows the daemon's
	// name in /proc.
	lay("/usr/vexo/sbin/ddnsd", testkit::read_file("/usr/bin/sleep"));
	::chmod("/usr/vexo/sbin/ddnsd", 0755);
	const pid_t daemon = ::fork();
	if (daemon == 0) {
		::execl("/usr/vexo/sbin/ddnsd", "/usr/vexo/sbin/ddnsd", "60", static_cast<char *>(nullptr));
		::_exit(127);
	}
	// Until the exec has happened the child still shows the test's own command line. The pid file
	// is written only after this wait, so it names a process that already looks like the daemon.
	while (testkit::read_file("/proc/" + std::to_string(daemon) + "/cmdline").rfind("/usr/vexo/sbin/ddnsd", 0) != 0)
		::usleep(10000);
	lay("/var/run/ddnsd.pid", std::to_string(daemon) + "\n");
	lay("/var/run/heartbeatd.pid", "999999\n");
	Log log;
	log.take();
	EXPECT_EQ(VEXOServiceDDNSDaemonAction(1), 1);
	// The heartbeat daemon cannot be signalled, yet the action still succeeds; the failure shows
	// in the log alone.
	EXPECT_EQ(VEXOServiceDDNSDaemonAction(4), 1);
	int st = 0;
	// The child is reaped after both actions. Until then its pid stays taken, even if the first
	// signal has already ended it.
	ASSERT_EQ(::waitpid(daemon, &st, 0), daemon);
	// The copied program does not handle SIGHUP, so dying from it proves that the signal arrived.
	EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGHUP);
	EXPECT_EQ(testkit::count_logged(log.take(), "service_ddns_daemon_action.cpp:N failed to hup /var/run/heartbeatd.pid"), 1);
	// Eight actions so far have led to three runs of the script.
	EXPECT_EQ(testkit::read_file("/tmp/ddns.calls"), "restart\nrestart\nstop\n");

	lay("/usr/vexo/etc/rc.d/S09DDNS.sh", "#!/bin/sh\nexit 3\n");
	::chmod("/usr/vexo/etc/rc.d/S09DDNS.sh", 0755);
	// The script's exit status is not passed on: 3 becomes -1 and appears just in the log.
	EXPECT_EQ(VEXOServiceDDNSDaemonAction(2), -1);
	EXPECT_EQ(testkit::count_logged(log.take(), "VEXOServiceDDNSDaemonAction(N) : Failed to do action 2 on DDNS daemon, return value=3"), 1);
}

} // namespace

} // namespace vexo::test::sdk
