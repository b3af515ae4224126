// The receiving-service switches through the framework's host, in an appliance root: the
// settings files after each call, the switch calls the stand-ins journal (in their order), the
// code of each failing step with the earlier steps left done, and the real service engine
// starting and stopping the version backup daemon under the initctl stand-in.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <vector>

#include "request_fixture.hpp"
#include "testkit/initctl_fake.hpp"
#include "testkit/inside.hpp"
#include "testkit/kemu.hpp"

namespace vexo::test::backupapi {

namespace {

using Lines = std::vector<std::string>;

const std::string kInfo = "/etc/vexoinfo.conf";
// The kernel reads repeated slashes as one, so this names server.conf inside the chronobkp folder
// that lay() makes.
const std::string kChrono = "/usr/vexo/etc/chronobkp//server.conf";
const std::string kRecord = "/var/lib/vexoos/service/3";
const std::string kNetBkp = "/var/lib/vexoos/netbkp";

// The appliance: settings with a port of another service (the web port 5000), network backup
// on or off, its volume record, USB volumes supported or not, and the version backup daemon.
struct Appliance {
	bool netbkp = false;
	bool usb = false;
	// An empty string here means lay() writes no record at all, which is how a test sets up a
	// service that has no volume yet.
	std::string record = "volume=\"/volume1\"\n";
	std::string info = "httpport=\"5000\"\n";
	std::string chrono; // the older package's server file, "" for none
	std::string faults;
};

// Writes the files but removes none, so a record, server file, faults file or journal from an
// earlier case stays unless the caller deletes it first. The tests do that with rm -rf before they
// call this.
void lay(const Appliance &a)
{
	// mkdir makes one level at a time, so a parent has to stand before its children in this list.
	// Its result is ignored because on later calls most of these folders exist already.
	for (const char *d : {"/usr/vexo", "/usr/vexo/etc", "/usr/vexo/etc/vexoservice.d", "/etc.defaults", "/var/lib",
			      "/var/lib/vexoos", "/var/lib/vexoos/service", "/run/vexostorage", "/volume1", "/etc/init"})
		::mkdir(d, 0755);
	testkit::write_file(kInfo, a.info);
	// Written in both cases, since the tests' cleanup leaves /etc.defaults alone: the empty text
	// is what takes USB support away again after a case that had it.
	testkit::write_file("/etc.defaults/vexoinfo.conf", a.usb ? "support_usb_volume=\"yes\"\n" : "");
	testkit::write_file(kNetBkp, a.netbkp ? "yes\n" : "no\n");
	if (!a.record.empty())
		testkit::write_file(kRecord, a.record);
	// One internal volume, mounted and writable, for the service to be given.
	static const bool mounted = ::mount("tmpfs", "/volume1", "tmpfs", 0, "mode=0755") == 0;
	// The static initializer runs once per process, so later calls reuse the first mount and do
	// not stack another tmpfs over it. Its result is kept, and a mount that failed is reported
	// again by each later call.
	EXPECT_TRUE(mounted);
	testkit::write_file("/run/vexostorage/volumetab", "tmpfs /volume1 normal none loc-internal cnr-internal\n");
	// The folder comes with the file. Without a server file neither is laid, and the handler has
	// to cope with a missing folder.
	if (!a.chrono.empty()) {
		::mkdir("/usr/vexo/etc/chronobkp", 0755);
		testkit::write_file(kChrono, a.chrono);
	}
	if (!a.faults.empty())
		testkit::write_file("/var/lib/vexoos/faults", a.faults);
}

// The calls that change something, in their order.
Lines switches()
{
	Lines out;
	// With no journal file nothing was recorded, which counts as no switch calls and not as an
	// error.
	if (!testkit::exists("/var/lib/vexoos/journal"))
		return out;
	for (const std::string &line : testkit::read_lines("/var/lib/vexoos/journal")) {
		// A journal line is the call's name, then its arguments, each after a tab. For
		// "VEXONetBkpEnable\t1" this gives "VEXONetBkpEnable"; a line without a tab gives npos and
		// is taken whole.
		const std::string name = line.substr(0, line.find('\t'));
		// Names are compared in full, so a line for VEXOServiceSettingGet is not mistaken for
		// VEXOServiceSet. A new call that changes something has to be added here, or the tests
		// will not notice it.
		if (name == "VEXONetBkpEnable" || name == "VLIBServiceShareRegister" || name == "VLIBServiceShareUnregister" ||
		    name == "VEXOServiceVolumeRegister" || name == "VEXOServiceVolumeUnregister" || name == "VEXOUISetS2S" ||
		    name == "VEXOServiceSet")
			out.push_back(line);
	}
	return out;
}

// The marker keeps a file that is missing apart from one that is there but empty.
std::string file_or_none(const std::string &path)
{
	return testkit::exists(path) ? testkit::read_file(path) : "(none)";
}

const std::string kEnableOn = "VEXONetBkpEnable\t1";
const std::string kEnableOff = "VEXONetBkpEnable\t0";
const std::string kShareOn = "VLIBServiceShareRegister\trsyncd\tNetBackup";
const std::string kShareOff = "VLIBServiceShareUnregister\trsyncd\tNetBackup";
// The "(null)" words are plain text in the journal line and are compared letter by letter.
const std::string kS2S = "VEXOUISetS2S\t0\t(null)\t(null)";

// One request against one appliance. An empty expectation for a file means "unchanged", so a row
// cannot ask for a file that ends up empty.
struct Case {
	const char *name;
	Appliance appliance;
	std::string api; // after "VEXO.Backup.Service."
	std::string method;
	std::string params;
	std::string answer;
	// Compared as a whole list, so a missing, an extra or a swapped call fails the row; an empty
	// list demands that nothing was switched.
	Lines calls;
	std::string info;   // "/etc/vexoinfo.conf" afterwards ("" : as laid)
	std::string chrono; // the server file afterwards ("" : as laid)
	std::string netbkp; // the daemon's state afterwards ("" : as laid)
	std::string record; // the service's volume record afterwards ("" : as laid)
};

TEST(ServiceSwitches, FilesAndSwitchCallsAfterEachRequest)
{
	// "off" is the appliance with its default members, and the variants below are copies that
	// differ in the one or two members a row is about.
	const Appliance off, on{.netbkp = true};
	Appliance on_chrono = on, on_usb{.netbkp = true, .usb = true, .record = "volume=\"/volumeUSB1/usbshare\"\n"};
	on_chrono.chrono = "enable_server=yes\n";
	Appliance off_usb = on_usb, on_set = on, no_record = off, off_chrono = off;
	off_usb.netbkp = false;
	// Both keys are present here, so a set with the same values has nothing to change, and get has
	// something to report other than its defaults.
	on_set.info = "httpport=\"5000\"\nrsync_sshd_port=\"2222\"\nuse_rsyncd_conf=\"yes\"\n";
	no_record.record = "";
	off_chrono.chrono = "enable_server=\"no\"\n";
	// A key the settings file lacks is added after its last line, so the expected text is this
	// base plus the new line.
	const std::string info0 = off.info;

	// Take "a new port while on": the file holds only httpport, the request brings 2200, and the
	// row expects off then on, with the port line appended. "0873" is stored as 873, and 5000
	// collides with the laid httpport. Port 22 is what get reports without a key, so setting it
	// writes nothing. A request without "enable" counts as off: {} switches a running service off,
	// while the port row stays off.
	const std::vector<Case> cases = {
		{"get without a port key", off, "NetworkBackup", "get", "{}",
		 success(R"({"enable":false,"enable_custom_config":false,"rsync_sshd_port":"22"})"), {}},
		{"get with the keys", on_set, "NetworkBackup", "get", "{}",
		 success(R"({"enable":true,"enable_custom_config":true,"rsync_sshd_port":"2222"})"), {}},
		{"set as it stands: nothing done", on_set, "NetworkBackup", "set",
		 R"({"enable":true,"rsync_sshd_port":"2222","enable_custom_config":true})", success(), {}},
		{"a new port while on: written, then a restart", on, "NetworkBackup", "set",
		 R"({"enable":true,"rsync_sshd_port":"2200"})", success(), {kEnableOff, kEnableOn},
		 info0 + "rsync_sshd_port=\"2200\"\n"},
		{"a new port while off: written, no restart", off, "NetworkBackup", "set", R"({"rsync_sshd_port":"0873"})",
		 success(), {}, info0 + "rsync_sshd_port=\"873\"\n"},
		{"a port of another service", on, "NetworkBackup", "set", R"({"enable":true,"rsync_sshd_port":"5000"})",
		 error(4410), {}},
		{"ssh's own port is no conflict", on, "NetworkBackup", "set", R"({"enable":true,"rsync_sshd_port":"22"})",
		 success(), {}},
		{"the custom flag while on", on, "NetworkBackup", "set", R"({"enable":true,"enable_custom_config":true})",
		 success(), {kS2S, kEnableOff, kEnableOn}, info0 + "use_rsyncd_conf=\"yes\"\n"},
		{"switched on: daemon, then shares", off, "NetworkBackup", "set", R"({"enable":true})", success(),
		 {kEnableOn, kShareOn}, "", "", "yes\n"},
		{"switched on, USB volume: mapped too", off_usb, "NetworkBackup", "set", R"({"enable":true})", success(),
		 {kEnableOn, kShareOn, "VEXOServiceVolumeRegister\tnetbkp\t/volumeUSB1/usbshare\t0\t4"}, "", "", "yes\n"},
		{"switched on without a volume: one is chosen and stored", no_record, "NetworkBackup", "set",
		 R"({"enable":true})", success(), {"VEXOServiceSet\t3\t/volume1", kEnableOn, kShareOn}, "", "", "yes\n",
		 "volume=\"/volume1\"\n"},
		{"switched off with the older server on", on_chrono, "NetworkBackup", "set", R"({"enable":false})", success(),
		 {kEnableOff, kEnableOn, kS2S, kEnableOff, kShareOff}, "", "enable_server=no\n", "no\n"},
		{"switched off, USB: the map entry goes", on_usb, "NetworkBackup", "set", R"({})", success(),
		 {kS2S, kEnableOff, kShareOff, "VEXOServiceVolumeUnregister\tnetbkp\t0"}, "", "", "no\n"},
		{"older server: off while network backup is off", on_chrono, "ChronoBackup", "get", "{}",
		 success(R"({"enable":true})"), {}},
		{"older server on: network backup comes on", off, "ChronoBackup", "set", R"({"enable":true})", success(),
		 {kEnableOn, kShareOn}, "", "enable_server=yes\n", "yes\n"},
		{"older server on while network backup runs: restart", on, "ChronoBackup", "set", R"({"enable":true})",
		 success(), {kEnableOff, kEnableOn}, "", "enable_server=yes\n"},
		{"older server off", on_chrono, "ChronoBackup", "set", R"({"enable":false})", success(),
		 {kEnableOff, kEnableOn}, "", "enable_server=no\n"},
		{"older server as it stands", off_chrono, "ChronoBackup", "set", R"({"enable":false})", success(), {}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		::system("rm -rf /var/lib/vexoos /usr/vexo/etc/chronobkp /etc/vexoinfo.conf");
		// The removal just above also took the journal, so the calls read after the request belong
		// to this case alone.
		lay(c.appliance);
		EXPECT_EQ(serve({"VEXO.Backup.Service." + c.api, "1", c.method, c.params}), c.answer);
		// Order matters: a restart is off then on, and the shares are registered only after the
		// daemon is enabled.
		EXPECT_EQ(switches(), c.calls);
		EXPECT_EQ(testkit::read_file(kInfo), c.info.empty() ? c.appliance.info : c.info);
		// Three outcomes: the text the row names, else the text that was laid, else "(none)". A
		// row that neither lays nor names a server file thereby checks that none was created.
		EXPECT_EQ(file_or_none(kChrono), c.chrono.empty() ? (c.appliance.chrono.empty() ? "(none)" : c.appliance.chrono) : c.chrono);
		EXPECT_EQ(testkit::read_file(kNetBkp), c.netbkp.empty() ? (c.appliance.netbkp ? "yes\n" : "no\n") : c.netbkp);
		// Same fallback as for the server file, so a request that stores a volume without being
		// expected to is caught.
		EXPECT_EQ(file_or_none(kRecord), c.record.empty() ? (c.appliance.record.empty() ? "(none)" : c.appliance.record) : c.record);
	}
}

// A step that fails answers its code; the steps before it stay done.
TEST(ServiceSwitches, EachFailingStepAnswersItsCode)
{
	Appliance no_record;
	no_record.record = "";
	struct Failure {
		std::string fault;
		// False leaves the volume record out, which sends the handler through choosing and storing
		// a volume; those steps can fail only then.
		bool record;
		std::string api;
		int code;
		// The switch calls up to and including the one that fails, as a refused call is journalled
		// too. A fault in a call that switches() does not collect leaves the list empty.
		Lines calls;
	};
	const std::string on = R"({"enable":true,"rsync_sshd_port":"2200"})";
	// The answer can depend on the error as well as on the step: VEXOServiceSet gives 4451 for
	// 0x0B00 but 117 for 0x0D00. In the share register row kEnableOn is still listed and no
	// kEnableOff follows, so the daemon is not switched back when a later step fails.
	const std::vector<Failure> failures = {
		{"VEXOServiceSettingGet 1 0x0900", true, "NetworkBackup", 117, {}},
		{"VEXOServiceNewVolumeDecide 1 0x0100", false, "NetworkBackup", 4450, {}},
		{"VEXOServiceSet 1 0x0B00", false, "NetworkBackup", 4451, {"VEXOServiceSet\t3\t/volume1"}},
		{"VEXOServiceSet 1 0x0D00", false, "NetworkBackup", 117, {"VEXOServiceSet\t3\t/volume1"}},
		{"VEXONetBkpEnable 1 0x0B00", true, "NetworkBackup", 117, {kEnableOn}},
		{"VLIBServiceShareRegister 1 0x0B00", true, "NetworkBackup", 117, {kEnableOn, kShareOn}},
		{"VEXOServiceNewVolumeDecide 1 0x0100", false, "ChronoBackup", 4450, {}},
	};
	for (const Failure &f : failures) {
		SCOPED_TRACE(f.fault + " " + f.api);
		::system("rm -rf /var/lib/vexoos /usr/vexo/etc/chronobkp /etc/vexoinfo.conf");
		Appliance a = f.record ? Appliance{} : no_record;
		a.faults = f.fault + "\n";
		lay(a);
		// ChronoBackup gets a body with just its switch; the port belongs to NetworkBackup.
		EXPECT_EQ(serve({"VEXO.Backup.Service." + f.api, "1", "set", f.api == "ChronoBackup" ? R"({"enable":true})" : on}),
			  error(f.code));
		EXPECT_EQ(switches(), f.calls);
		// Settings are written before the service steps run, so even a fault in the first step
		// finds them in the file.
		if (f.api == "NetworkBackup") {
			EXPECT_EQ(testkit::read_file(kInfo), a.info + "rsync_sshd_port=\"2200\"\n") << "the port stays written";
		} else {
			EXPECT_EQ(testkit::read_file(kChrono), "enable_server=yes\n") << "the switch stays written";
		}
	}
	// Switching off: the daemon's failure answers 117 before the shares are touched; a map
	// entry that cannot go is only logged.
	::system("rm -rf /var/lib/vexoos /usr/vexo/etc/chronobkp");
	lay({.netbkp = true, .faults = "VEXONetBkpEnable 1 0x0B00\n"});
	// The empty object asks for off, and the laid appliance is on, so the handler really goes
	// through the switch-off steps.
	EXPECT_EQ(serve({"VEXO.Backup.Service.NetworkBackup", "1", "set", "{}"}), error(117));
	// The list ends at the refused disable. kShareOff after it would mean shares taken away from a
	// daemon that may still run.
	EXPECT_EQ(switches(), (Lines{kS2S, kEnableOff}));
	::system("rm -rf /var/lib/vexoos");
	// The removal above took the earlier faults file too, so the refused unregister is the one
	// fault in force.
	lay({.netbkp = true, .usb = true, .faults = "VEXOServiceVolumeUnregister 1 0x0B00\n"});
	EXPECT_EQ(serve({"VEXO.Backup.Service.NetworkBackup", "1", "set", "{}"}), success());
}

// Ports are decimal digits naming 1 to 65535; anything else is refused before a file changes.
TEST(ServiceSwitches, APortThatIsNoPortIsRefused)
{
	// The values sit around the edges: 0 and 65536 are one step outside the range, and 99999999999
	// does not fit in 32 bits. "22x" and " 22" would pass a strtol-style parse that ignores
	// trailing text or leading blanks.
	for (const char *port : {"abc", "70000", "65536", "0", "-1", "22x", " 22", "2.5", "99999999999"}) {
		SCOPED_TRACE(port);
		::system("rm -rf /var/lib/vexoos");
		lay({.netbkp = true});
		EXPECT_EQ(serve({"VEXO.Backup.Service.NetworkBackup", "1", "set",
				 std::string(R"({"enable":true,"rsync_sshd_port":")") + port + "\"}"}),
			  error(4400));
		// A default Appliance carries the same settings text that lay() has just written.
		EXPECT_EQ(testkit::read_file(kInfo), Appliance{}.info);
		EXPECT_EQ(switches(), Lines{});
	}
	lay({.netbkp = true});
	// The highest port allowed, to show that the refusals above stop exactly at the limit.
	EXPECT_EQ(serve({"VEXO.Backup.Service.NetworkBackup", "1", "set", R"({"enable":true,"rsync_sshd_port":"65535"})"}),
		  success());
	EXPECT_EQ(testkit::read_file(kInfo), Appliance{}.info + "rsync_sshd_port=\"65535\"\n");
}

TEST(ServiceSwitches, DemoModeChangesNothing)
{
	for (const char *api : {"NetworkBackup", "ChronoBackup", "VersionBackup"}) {
		::system("rm -rf /var/lib/vexoos");
		lay({});
		// The body would change the port, the custom flag and the switch if it got through. The
		// final argument of serve() turns demo mode on.
		EXPECT_EQ(serve({std::string("VEXO.Backup.Service.") + api, "1", "set",
				 R"({"enable":true,"rsync_sshd_port":"2200","enable_custom_config":true})"},
				true),
			  error(116))
			<< api;
		EXPECT_EQ(testkit::read_file(kInfo), Appliance{}.info);
		EXPECT_EQ(switches(), Lines{});
		// The folder is a trace of its own: a handler that made it before looking at demo mode
		// would be caught here.
		EXPECT_FALSE(testkit::exists("/usr/vexo/etc/chronobkp"));
	}
}

TEST(ServiceSwitches, TheOlderServersFolderIsMadeWhenMissing)
{
	lay({});
	::rmdir("/usr/vexo/etc/chronobkp");
	// Off is already the state without a server file, yet the folder is expected afterwards.
	EXPECT_EQ(serve({"VEXO.Backup.Service.ChronoBackup", "1", "set", R"({"enable":false})"}), success());
	struct stat st {};
	ASSERT_EQ(::stat("/usr/vexo/etc/chronobkp", &st), 0);
	// The mask drops the file type bits and keeps the permission, setuid, setgid and sticky bits,
	// so the mode must be exactly 0755.
	EXPECT_EQ(st.st_mode & 07777, 0755u);
	// a folder that cannot be made: 117
	::system("rm -rf /usr/vexo/etc/chronobkp");
	// A plain file under the folder's name makes mkdir fail with EEXIST, and no server file can be
	// put beneath it.
	testkit::write_file("/usr/vexo/etc/chronobkp", "a file");
	EXPECT_EQ(serve({"VEXO.Backup.Service.ChronoBackup", "1", "set", R"({"enable":true})"}), error(117));
}

// The version backup daemon through the service engine: its run key and its job.
TEST(ServiceSwitches, VersionBackupStartsAndStopsTheDaemon)
{
	// Events (any first word but a job verb) are emitted and answered at once.
	testkit::fake_programs({{"initctl", "case $1 in status|start|stop|reload) ;; *) exit 0;; esac\n" + testkit::kInitctlScript}},
			       "/usr/sbin");
	testkit::kemu_configure("sleep virtual\n");
	lay({});
	testkit::initctl_job("img_backupd", "stop/waiting");
	const std::string cfg = "/usr/vexo/etc/vexoservice.d/img_backupd.cfg";
	// Ties the service to the upstart job of the same name and starts it off as not enabled.
	testkit::write_file(cfg, R"({"auto_start": "no", "init_job_map": {"upstart": ["img_backupd"]}})");
	// Both lists name another job, so img_backupd falls under neither of the two special
	// treatments.
	testkit::write_file("/usr/vexo/etc/vexoservice.d/global.setting", R"({"brand-new-start-stop-job": ["other"], "hup-replace-by-restart-job": ["other"]})");
	auto get = [] { return serve({"VEXO.Backup.Service.VersionBackup", "1", "get", "{}"}); };
	auto set = [](bool on) {
		return serve({"VEXO.Backup.Service.VersionBackup", "1", "set", on ? R"({"enable":true})" : R"({"enable":false})"});
	};
	EXPECT_EQ(get(), success(R"({"enable":false})"));
	EXPECT_EQ(set(false), success()) << "off while off: nothing to do";
	// rfind(..., 0) looks at position 0 alone, so this is a "starts with" test: up to here the
	// engine may have asked for the status but not started or stopped anything.
	for (const std::string &call : testkit::initctl_calls())
		EXPECT_EQ(call.rfind("status ", 0), 0u) << call;
	EXPECT_EQ(testkit::initctl_status("img_backupd"), "stop/waiting");

	EXPECT_EQ(set(true), success());
	EXPECT_EQ(testkit::initctl_status("img_backupd"), "start/running");
	EXPECT_EQ(get(), success(R"({"enable":true})"));
	// A repeated "on" has to succeed as well, so a client may send its state again.
	EXPECT_EQ(set(true), success()) << "on while on";

	EXPECT_EQ(set(false), success());
	EXPECT_EQ(testkit::initctl_status("img_backupd"), "stop/waiting");
	EXPECT_EQ(get(), success(R"({"enable":false})"));

	// The job is stopped at this point, so switching on needs a start, and the refusal has to
	// reach the caller as 117.
	testkit::initctl_job_file("img_backupd", "fail_start", "initctl: start refused\n");
	EXPECT_EQ(set(true), error(117));
}

} // namespace

} // namespace vexo::test::backupapi
