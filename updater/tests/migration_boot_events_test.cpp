// The boot-event migrations, each row run from the real boot-event table inside an appliance
// root and then run again, which must leave every file as the first run did; and the boot
// scripts' settings-migration mode (-c) of the real updater over both tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "in_order.hpp"
#include "migration_fixture.hpp"
#include "testkit/initctl_fake.hpp"
#include "testkit/run.hpp"

namespace vexo::test::updater {
namespace {

const std::string kInfo = "/etc/vexoinfo.conf";
const std::string kDefaults = "/etc.defaults/vexoinfo.conf";

bool Logged(MigrationFixture &fx, const std::string &line)
{
	const auto log = fx.log();
	return std::find(log.begin(), log.end(), line) != log.end();
}

// Runs the boot row again: its status, and every touched folder as the first run left it.
void ExpectSecondRunChangesNothing(MigrationFixture &fx, int row, int status = 0)
{
	SCOPED_TRACE("second run");
	EXPECT_EQ(fx.run_boot_rows({row}), status);
	fx.expect_after({});
}

TEST(BootEventMigration, ConfiguredBecomesNoUnlessInstalledByTheWizard)
{
	const struct {
		const char *marker; // a regular file at this path, or nullptr
		bool set;
	} cases[] = {{nullptr, true}, {"/.WEBINST_OK", false}, {"/.GRINST_OK", false}};
	for (auto &c : cases) {
		SCOPED_TRACE(c.marker ? c.marker : "no marker");
		MigrationFixture fx;
		fx.lay({{kInfo, "hostname=\"box\"\nconfigured=\"yes\"\n"}});
		if (c.marker)
			fx.lay({{c.marker, ""}});
		EXPECT_EQ(fx.run_boot_rows({1}), 0);
		fx.expect_after({{kInfo, c.set ? "hostname=\"box\"\nconfigured=\"no\"\n" : "hostname=\"box\"\nconfigured=\"yes\"\n"}});
		EXPECT_EQ(Logged(fx, "boot_events.cpp:N [MigrateSetConfigureToNo] Success to set 'configured' of "
				     "/etc/vexoinfo.conf to no"),
			  c.set);
		ExpectSecondRunChangesNothing(fx, 1);
	}
	// A marker that is no regular file does not count.
	MigrationFixture fx;
	fx.sb.dir("/.WEBINST_OK");
	fx.lay({{kInfo, "configured=\"yes\"\n"}});
	EXPECT_EQ(fx.run_boot_rows({1}), 0);
	fx.expect_after({{kInfo, "configured=\"no\"\n"}});
}

TEST(BootEventMigration, MaxLanPortFromTheDefaults)
{
	const struct {
		std::string defaults, before, after;
		int status;
		std::vector<std::string> log;
	} cases[] = {
		{"maxlanport=\"4\"\n", "a=\"1\"\n", "a=\"1\"\nmaxlanport=\"4\"\n", 0,
		 {"boot_events.cpp:N [MigrateCheckInfoMaxLanPort] Success !"}},
		{"maxlanport=2\n", "maxlanport=\"1\"\na=\"1\"\n", "maxlanport=\"2\"\na=\"1\"\n", 0,
		 {"boot_events.cpp:N [MigrateCheckInfoMaxLanPort] Success !"}},
		// Kept as the model has it: without the key the step fails at every boot.
		{"unique=\"x\"\n", "maxlanport=\"1\"\n", "maxlanport=\"1\"\n", 1,
		 {"boot_events.cpp:N [MigrateCheckInfoMaxLanPort] failed to get maxlanport from /etc.defaults/vexoinfo.conf "
		  "errno=[0x2000 file_get_key_value.cpp:N]",
		  "boot_events.cpp:N [MigrateCheckInfoMaxLanPort] Failed !",
		  "migration.cpp:N failed to update config for version: 1"}},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.defaults);
		MigrationFixture fx;
		fx.lay({{kDefaults, c.defaults}, {kInfo, c.before}});
		EXPECT_EQ(fx.run_boot_rows({2}), c.status);
		fx.expect_after({{kInfo, c.after}});
		EXPECT_EQ(fx.log(), c.log);
		ExpectSecondRunChangesNothing(fx, 2, c.status);
	}
}

TEST(BootEventMigration, WifiBridgeFilesGoWithoutPciWifi)
{
	const std::string scripts = "/etc/sysconfig/network-scripts/";
	const std::vector<std::string> wifi = {scripts + "ifcfg-wlan0", scripts + "ifcfg-lbr0", scripts + "ifcfg-br0",
					       "/usr/vexo/etc/pci-wireless.info", "/etc/dhcpd/dhcpd-lbr0-lbr0.info",
					       "/etc/dhcpd/dhcpd-lbr0-lbr0.conf", "/etc/hostapd/hostapd-wlan0.info",
					       "/etc/hostapd/hostapd-wlan0.conf"};
	const std::string eth0 = "DEVICE=eth0\nBOOTPROTO=dhcp\nBRIDGE=lbr0\nONBOOT=yes\n";
	for (bool support : {false, true}) {
		SCOPED_TRACE(support ? "support_pci_wifi" : "no support");
		MigrationFixture fx;
		std::vector<FileSpec> files = {{scripts + "ifcfg-eth0", eth0},
					       {scripts + "ifcfg-eth1", "DEVICE=eth1\n"},
					       {"/etc/dhcpd/dhcpd-eth0-static.conf", "range\n"},
					       {kDefaults, support ? "support_pci_wifi=\"yes\"\n" : "support_pci_wifi=\"no\"\n"}};
		for (auto &w : wifi)
			files.push_back({w, "x\n"});
		fx.lay(files);
		EXPECT_EQ(fx.run_boot_rows({4}), 0);
		if (support)
			fx.expect_after({});
		else
			fx.expect_after({{scripts + "ifcfg-eth0", "DEVICE=eth0\nBOOTPROTO=dhcp\nONBOOT=yes\n"}}, wifi);
		ExpectSecondRunChangesNothing(fx, 4);
	}
}

TEST(BootEventMigration, SataDeepSleepKeysFollowTheDefaults)
{
	const std::string info = "a=\"1\"\nsata_deep_sleep_en=\"yes\"\nsatadeepsleeptimer=\"20\"\n";
	const struct {
		std::string defaults, after;
	} cases[] = {
		{"sata_deep_sleep_en=\"yes\"\n", info},
		{"sata_deep_sleep_en=\"no\"\n", info},
		{"unique=\"x\"\n", "a=\"1\"\n"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.defaults);
		MigrationFixture fx;
		fx.lay({{kDefaults, c.defaults}, {kInfo, info}});
		EXPECT_EQ(fx.run_boot_rows({5}), 0);
		fx.expect_after({{kInfo, c.after}});
		ExpectSecondRunChangesNothing(fx, 5);
	}
}

TEST(BootEventMigration, PackageStatusEmptiedAtEveryBoot)
{
	MigrationFixture fx;
	fx.lay({{"/var/lib/dpkg/status", "Package: vexo-base\nStatus: install ok installed\n", 0640}});
	EXPECT_EQ(fx.run_boot_rows({7}), 0);
	fx.expect_after({{"/var/lib/dpkg/status", "", 0640}});
	ExpectSecondRunChangesNothing(fx, 7);

	MigrationFixture none;
	none.sb.dir("/var/lib/dpkg");
	none.touch_dir("/var/lib/dpkg");
	EXPECT_EQ(none.run_boot_rows({7}), 0);
	none.expect_after({{"/var/lib/dpkg/status", ""}});

	MigrationFixture noDir;
	EXPECT_EQ(noDir.run_boot_rows({7}), 1);
	EXPECT_TRUE(Logged(noDir, "boot_events.cpp:N Failed to truncate the file [/var/lib/dpkg/status] [No such file "
				  "or directory]"));
}

// ---- leaving the domain on a model without domain support ----

const std::string kSmbConf = "/usr/vexo/etc/smb.conf";
const std::string kMember = "[global]\n\tworkgroup = CORP\n\tsecurity = ads\n\trealm = CORP.EXAMPLE\n"
			    "\tpassword server = dc1.corp.example\n[music]\n\tpath = /volume1/music\n";

// A domain member: the file services' jobs under the stateful initctl, the domain tools faked.
void DomainMember(MigrationFixture &fx, const std::string &defaults)
{
	fx.sb.fake("/sbin/initctl").script(testkit::kInitctlScript);
	fx.sb.dir("/etc/init");
	fx.sb.kemu("sleep virtual\n");
	for (const char *job : {"samba", "nmbd", "winbindd"}) {
		testkit::initctl_job(job, "start/running", {}, fx.sb.root());
		fx.sb.file(std::string("/usr/vexo/etc/vexoservice.d/") + job + ".cfg",
			   std::string("{\"auto_start\": \"yes\", \"init_job_map\": {\"upstart\": [\"") + job + "\"]}}");
	}
	for (const char *tool : {"/usr/bin/net", "/usr/bin/wbinfo", "/usr/bin/nmblookup"})
		fx.sb.fake(tool).reply(0);
	fx.lay({{kInfo, "hostname=\"box\"\nenableduserhome=\"yes\"\ndomainjoined=\"yes\"\n"},
		{kDefaults, defaults},
		{kSmbConf, kMember},
		{"/etc/nsswitch.conf", "passwd: files winbind\nshadow: files winbind\ngroup: files winbind\n"}});
}

// testparm -s on a file of the root: its status and the [global] values it reads back.
std::map<std::string, std::string> Testparm(MigrationFixture &fx, const std::string &path)
{
	const testkit::RunResult r = testkit::run_program({"testparm", "-s", "-v", "--section-name=global", fx.sb.host(path)});
	EXPECT_EQ(r.status, 0) << r.err;
	std::map<std::string, std::string> global;
	std::istringstream in(r.out);
	for (std::string line; std::getline(in, line);)
		if (const size_t eq = line.find(" = "); eq != std::string::npos)
			global[line.substr(line.find_first_not_of(" \t"), eq - line.find_first_not_of(" \t"))] = line.substr(eq + 3);
	return global;
}

const std::string kLeftInfo = "hostname=\"box\"\nenableduserhome=\"no\"\ndomainjoined=\"no\"\n";
const std::string kLeftNss = "passwd: files\nshadow: files\ngroup: files\n";

// The job actions of initctl (its status queries left out).
std::vector<std::string> JobActions(MigrationFixture &fx)
{
	std::vector<std::string> out;
	for (auto &l : testkit::initctl_calls(fx.sb.root()))
		if (!l.starts_with("status "))
			out.push_back(l);
	return out;
}

// What a leave leaves: the workgroup with user security that Samba reads, winbind gone from the
// name services, winbindd stopped (unless the settings could not record it) while the file
// services run on.
void ExpectLeft(MigrationFixture &fx, const std::string &info = kLeftInfo, bool stopped = true)
{
	auto global = Testparm(fx, kSmbConf);
	EXPECT_EQ(global["security"], "USER");
	EXPECT_EQ(global["workgroup"], "WORKGROUP");
	EXPECT_EQ(global["password server"], "*"); // the default: no fixed controller
	EXPECT_EQ(fx.sb.read(kSmbConf).find("password server"), std::string::npos);
	EXPECT_NE(fx.sb.read(kSmbConf).find("[music]\n\tpath = /volume1/music\n"), std::string::npos);
	fx.expect_after({{kInfo, info}, {kSmbConf, fx.sb.read(kSmbConf)}, {"/etc/nsswitch.conf", kLeftNss}}, {},
			{"/usr/vexo/etc/.*"});
	const auto jobs = JobActions(fx);
	EXPECT_EQ(std::find(jobs.begin(), jobs.end(), "stop winbindd") != jobs.end(), stopped);
	for (const char *kept : {"stop samba", "stop nmbd", "start samba", "start nmbd"})
		EXPECT_TRUE(std::find(jobs.begin(), jobs.end(), kept) == jobs.end()) << kept;
}

TEST(BootEventMigration, LeavesTheDomainWithoutDomainSupport)
{
	MigrationFixture fx;
	DomainMember(fx, "unique=\"x\"\n");
	EXPECT_EQ(fx.run_boot_rows({3}), 0);
	ExpectLeft(fx);
	EXPECT_TRUE(Logged(fx, "boot_events.cpp:N [MigrateCheckDomainConf] Success to removing config of domain"));
	// Next boot: no member any more, only the skip line.
	EXPECT_EQ(fx.run_boot_rows({3}), 0);
	fx.expect_after({});
	EXPECT_TRUE(Logged(fx, "boot_events.cpp:N [MigrateCheckDomainConf] Skip removing domain config (is_support: 0, "
			       "is_enabled: 0)"));
}

TEST(BootEventMigration, DomainKeptWhereSupportedOrNotJoined)
{
	const struct {
		std::string defaults, smb, line;
	} cases[] = {
		{"supportdomain=\"yes\"\n", kMember, "(is_support: 1, is_enabled: 1)"},
		{"unique=\"x\"\n", "[global]\n\tworkgroup = HOUSE\n\tsecurity = user\n", "(is_support: 0, is_enabled: 0)"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.defaults + c.smb);
		MigrationFixture fx;
		DomainMember(fx, c.defaults);
		fx.lay({{kSmbConf, c.smb}});
		EXPECT_EQ(fx.run_boot_rows({3}), 0);
		fx.expect_after({});
		EXPECT_EQ(fx.log(), (std::vector<std::string>{"boot_events.cpp:N [MigrateCheckDomainConf] Skip removing domain "
							      "config " + c.line}));
		EXPECT_TRUE(JobActions(fx).empty());
	}
}

TEST(BootEventMigration, DomainLeaveFailuresAndABusySettingsLock)
{
	// The leave cannot edit the name services: the step fails with the files as they were.
	MigrationFixture fx;
	DomainMember(fx, "unique=\"x\"\n");
	fx.sb.file("/etc/nsswitch.conf", "");
	std::filesystem::remove(fx.sb.host("/etc/nsswitch.conf"));
	EXPECT_EQ(fx.run_boot_rows({3}), 1);
	fx.expect_after({{kSmbConf, kMember}}, {}, {"/usr/vexo/etc/.*"});
	EXPECT_TRUE(Logged(fx, "boot_events.cpp:N [MigrateCheckDomainConf] Failed to removing config of domain"));

	// The domain is left even while the settings lock stays busy; the joined flag, winbindd and
	// the home folders setting then stay as they were, which is logged.
	MigrationFixture busy;
	DomainMember(busy, "unique=\"x\"\n");
	busy.sb.kemu("sleep virtual\nfail flock 1 EWOULDBLOCK count=0 path=lock_vexoinfo\n");
	EXPECT_EQ(busy.run_boot_rows({3}), 0);
	ExpectLeft(busy, "hostname=\"box\"\nenableduserhome=\"yes\"\ndomainjoined=\"yes\"\n", false);
	const auto log = busy.log();
	EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](auto &l) {
		return l.starts_with("boot_events.cpp:N set domain config fail, errno=[0x0400 ");
	})) << ::testing::PrintToString(log);
	EXPECT_TRUE(Logged(busy, "boot_events.cpp:N [MigrateCheckDomainConf] Success to removing config of domain"));
}

// ---- the interfaces the domain registers ----

const std::string kAdvConf = "/usr/vexo/etc/smbinfo.conf";

// A model with eth0 and no eth1: the kernel lists lo and eth0, and eth0 has an address.
void EthZeroOnly(MigrationFixture &fx)
{
	auto dev = [](const std::string &name) { return name + ": 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"; };
	fx.sb.proc_file("/proc/net/dev", "Inter-|   Receive                                                |  Transmit\n"
					 " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets "
					 "errs drop fifo colls carrier compressed\n" +
						 dev("lo") + dev("eth0"));
	fx.sb.kemu("netif eth0 192.168.1.10 255.255.255.0\n");
}

// The [global] pairs of the options file, "key=value" each.
std::set<std::string> AdvPairs(MigrationFixture &fx)
{
	std::set<std::string> pairs;
	std::istringstream in(fx.sb.read(kAdvConf));
	for (std::string line; std::getline(in, line);)
		if (const size_t at = line.find_first_not_of(" \t"); at != std::string::npos && line[at] != '[')
			pairs.insert(line.substr(at));
	return pairs;
}

TEST(BootEventMigration, RegisterNicKeepsTheInterfacesThatExist)
{
	const std::string rest = "    advanced_domain_option=yes\n    winbind expand groups=2\n    log level=3\n";
	const struct {
		const char *given;
		const char *kept; // nullptr: the file is left as it was
	} cases[] = {
		{"eth0,eth1", "eth0"},
		{"eth1", ""},
		{"eth1,eth2", ""},
		{"eth0", nullptr},
		{"", nullptr},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.given);
		MigrationFixture fx;
		EthZeroOnly(fx);
		const std::string before = "[global]\n    register nic=" + std::string(c.given) + "\n" + rest;
		fx.lay({{kAdvConf, before}});
		EXPECT_EQ(fx.run_boot_rows({6}), 0);
		if (!c.kept) {
			fx.expect_after({});
			continue;
		}
		const std::set<std::string> pairs = AdvPairs(fx);
		EXPECT_TRUE(pairs.count("register nic=" + std::string(c.kept))) << fx.sb.read(kAdvConf);
		// The domain options are written again as they were; the share-level ones are untouched.
		for (const char *kept : {"advanced_domain_option=yes", "winbind expand groups=2", "log level=3"})
			EXPECT_TRUE(pairs.count(kept)) << kept;
		fx.expect_after({{kAdvConf, fx.sb.read(kAdvConf)}});
		ExpectSecondRunChangesNothing(fx, 6);
	}
	// Options that cannot be written again fail the step and stay as they were.
	MigrationFixture failed;
	EthZeroOnly(failed);
	failed.sb.kemu("netif eth0 192.168.1.10 255.255.255.0\nfail rename 1 EIO path=smbinfo.conf\n");
	failed.lay({{kAdvConf, "[global]\n    register nic=eth0,eth1\n" + rest}});
	EXPECT_EQ(failed.run_boot_rows({6}), 1);
	failed.expect_after({});
	// Without options there is nothing to check.
	MigrationFixture none;
	EthZeroOnly(none);
	none.touch_dir("/usr/vexo/etc");
	EXPECT_EQ(none.run_boot_rows({6}), 0);
	none.expect_after({});
}

// ---- the central-management self join ----

const std::string kSessions = "/usr/vexo/etc/private/session/current.users";
const std::string kSessionsLock = kSessions + ".lock";
const std::string kJoined = "join_kyr_cms=\"yes\"\nkyr_cms_self_join=\"yes\"\nhostname=\"box\"\n";
const std::string kLeft = "join_kyr_cms=\"no\"\nkyr_cms_self_join=\"no\"\nhostname=\"box\"\n";
const std::string kSessionLines = "{\"name\":\"VexolithCMS\",\"app\":\"VEXO.CMS.Client.Machine\",\"sid\":\"m1\"}\n"
				  "{\"name\":\"admin\",\"app\":\"VEXO.Desktop\",\"sid\":\"a1\"}\n"
				  "not a record\n"
				  "{ \"name\": \"VexolithCMS\", \"app\": \"VEXO.CMS.Client.Machine\" }\n"
				  "{\"name\":\"eve\",\"app\":\"VEXO.CMS.Client\"}\n"
				  "{\"name\":\"guest\",\"app\":1}\n"
				  "{\"name\":\"bob\"}\n"
				  // A record longer than a kilobyte is one record still.
				  "{\"name\":\"VexolithCMS\",\"app\":\"VEXO.CMS.Client.Machine\",\"sid\":\"" +
				  std::string(1500, 's') + "\"}\n"
				  "{\"name\":\"carol\",\"sid\":\"" + std::string(1500, 'c') + "\"}\n";
// The kept records, each as its JSON text.
const std::string kSessionsKept = "{ \"name\": \"admin\", \"app\": \"VEXO.Desktop\", \"sid\": \"a1\" }\n"
				  "{ \"name\": \"eve\", \"app\": \"VEXO.CMS.Client\" }\n"
				  "{ \"name\": \"guest\", \"app\": 1 }\n"
				  "{ \"name\": \"bob\" }\n"
				  "{ \"name\": \"carol\", \"sid\": \"" + std::string(1500, 'c') + "\" }\n";

TEST(BootEventMigration, SelfJoinDropsTheMachineSessions)
{
	MigrationFixture fx;
	fx.lay({{kInfo, kJoined}, {kSessions, kSessionLines, 0644}, {kSessionsLock, ""}});
	EXPECT_EQ(fx.run_boot_rows({8}), 0);
	fx.expect_after({{kInfo, kLeft}, {kSessions, kSessionsKept, 0600}});
	ExpectSecondRunChangesNothing(fx, 8);

	// Not joined: nothing is read or written.
	for (const char *info : {"join_kyr_cms=\"no\"\n", "join_kyr_cms=\"YES\"\n", "a=\"1\"\n"}) {
		SCOPED_TRACE(info);
		MigrationFixture other;
		other.lay({{kInfo, info}, {kSessions, kSessionLines, 0644}, {kSessionsLock, ""}});
		EXPECT_EQ(other.run_boot_rows({8}), 0);
		other.expect_after({});
	}
}

// The session lock stays busy past its minute: the step fails with the keys still "yes" and the
// file as it was, and the next boot, with the lock free, finishes the job.
TEST(BootEventMigration, SelfJoinRetriedAfterABusySessionLock)
{
	MigrationFixture fx;
	fx.lay({{kInfo, kJoined}, {kSessions, kSessionLines, 0644}, {kSessionsLock, ""}});
	fx.sb.kemu("sleep virtual\nfail flock 1 EWOULDBLOCK count=0 path=current.users.lock\n");
	EXPECT_EQ(fx.run_boot_rows({8}), 1);
	fx.expect_after({});
	EXPECT_TRUE(Logged(fx, "migration.cpp:N failed to update config for version: 1"));

	fx.sb.kemu("");
	EXPECT_EQ(fx.run_boot_rows({8}), 0);
	fx.expect_after({{kInfo, kLeft}, {kSessions, kSessionsKept, 0600}});
}

TEST(BootEventMigration, SelfJoinFailedRewriteKeepsTheKeys)
{
	for (const char *fault : {"fail write 1 ENOSPC path=current.users.update\n",
					"fail rename 1 EIO path=current.users\n"}) {
		SCOPED_TRACE(fault);
		MigrationFixture fx;
		fx.lay({{kInfo, kJoined}, {kSessions, kSessionLines, 0644}, {kSessionsLock, ""}});
		fx.sb.kemu(fault);
		EXPECT_EQ(fx.run_boot_rows({8}), 1);
		fx.expect_after({});
	}
	// Without a session file there is nothing to drop: the keys go to "no".
	MigrationFixture fx;
	fx.lay({{kInfo, kJoined}, {kSessionsLock, ""}});
	EXPECT_EQ(fx.run_boot_rows({8}), 0);
	fx.expect_after({{kInfo, kLeft}});
}

// ---- the boot scripts' mode ----

const std::string kVersion = "/etc.defaults/VERSION";

// Runs "updater -c event -p VERSION" with the installed build.
int RunEvent(MigrationFixture &fx, const std::string &event, int build)
{
	fx.lay({{kVersion, "majorversion=\"5\"\nbuildnumber=\"" + std::to_string(build) + "\"\n"}});
	// The platform key reader the updater asks at its start: no key is set.
	fx.sb.fake("/bin/get_key_value").reply(1);
	return fx.run({UPDATER_PATH, "-c", event, "-p", kVersion});
}

// From build 4950: main rows 84, 85 and 90, then boot rows 2, 4 and 7. A failing boot step (a
// model without maxlanport) is logged with the starting build, the rows after it still run and
// the exit status is 255.
TEST(BootEventMode, BeforeNetworkStartRunsBothTables)
{
	const struct {
		std::string defaults, info;
		int status;
		std::string line;
	} cases[] = {
		{"maxlanport=\"4\"\n", "enable_smb2=\"yes\"\nmaxlanport=\"4\"\n", 0,
		 "boot_events.cpp:N [MigrateCheckInfoMaxLanPort] Success !"},
		{"unique=\"x\"\n", "enable_smb2=\"yes\"\nmaxlanport=\"1\"\n", 255,
		 "boot_events.cpp:N [MigrateCheckInfoMaxLanPort] Failed !"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.defaults);
		MigrationFixture fx;
		fx.lay({{kInfo, "enable_smb2=\"yes\"\nmaxlanport=\"1\"\n"},
			{kDefaults, c.defaults},
			{"/usr/vexo/etc/smb.conf", "[global]\n\tworkgroup = HOUSE\n"},
			{"/etc/passwd", "root:x:0:0:root:/root:/bin/sh\nrsync:x:1025:100::/:/bin/sh\n"},
			{"/etc/group", "root:x:0:\nsmmsp:x:25:rsync,mail\n"},
			{"/etc/rsyncd.secrets", "rsync:pw\n", 0600},
			{"/etc/sysconfig/network-scripts/ifcfg-wlan0", "DEVICE=wlan0\n"},
			{"/var/lib/dpkg/status", "Package: vexo-base\n"}});
		EXPECT_EQ(RunEvent(fx, "before_network_start", 4950), c.status);
		fx.expect_after(
			{{kInfo, c.info},
			 // The section's two keys in the order of its hash.
			 {"/usr/vexo/etc/smb.conf",
			  R"(\[global\]\n(workgroup = HOUSE \nmax protocol = SMB2_10 |max protocol = SMB2_10 \nworkgroup = HOUSE )\n)",
			  0644, 0, 0, true},
			 {"/etc/passwd", "root:x:0:0:root:/root:/bin/sh\nrsync:x:1025:100::/var/services/homes/rsync:/sbin/nologin\n"},
			 {"/etc/group", "root:x:0:\nsmmsp:x:25:mail\n"},
			 {"/var/lib/dpkg/status", ""}},
			{"/etc/sysconfig/network-scripts/ifcfg-wlan0"});
		std::vector<std::string> lines = {
			"migration.cpp:N Original info before upgrade, kyrversion: 4950, smallfixnumber: -1, event: "
			"before_network_start",
			"migration.cpp:N update config for version: 4952",
			"migration.cpp:N update config for version: 4956",
			"migration.cpp:N update config for version: 4973",
			c.line,
		};
		if (c.status)
			lines.push_back("migration.cpp:N failed to update config for version: 4950");
		EXPECT_TRUE(in_order(fx.log(), lines));
	}
}

TEST(BootEventMode, BeforeSpaceAssembleAndVcemdStart)
{
	// Only the boot rows of the event, 1 and 3: "configured" goes to "no" and a model without
	// domain support leaves the domain; the LAN ports and the sessions of other events stay.
	MigrationFixture fx;
	DomainMember(fx, "maxlanport=\"4\"\n");
	fx.lay({{kInfo, "configured=\"yes\"\n" + kJoined}, {kSessions, kSessionLines, 0644},
		{"/var/lib/dpkg/status", "Package: vexo-base\n"}});
	EXPECT_EQ(RunEvent(fx, "before_space_assemble", 4950), 0);
	ExpectLeft(fx, "configured=\"no\"\n" + kJoined + "domainjoined=\"no\"\nenableduserhome=\"no\"\n");
	EXPECT_TRUE(in_order(fx.log(), {"boot_events.cpp:N [MigrateSetConfigureToNo] Success to set 'configured' of "
					"/etc/vexoinfo.conf to no",
					"boot_events.cpp:N [MigrateCheckDomainConf] Success to removing config of domain"}));

	MigrationFixture none;
	none.lay({{kInfo, "configured=\"yes\"\n" + kJoined}, {kDefaults, "maxlanport=\"4\"\n"},
		  {kSessions, kSessionLines, 0644}, {"/var/lib/dpkg/status", "Package: vexo-base\n"}});
	EXPECT_EQ(RunEvent(none, "before_vcemd_start", 4950), 0);
	none.expect_after({});
	const auto log = none.log();
	EXPECT_EQ(std::count_if(log.begin(), log.end(), [](auto &l) { return l.starts_with("migration.cpp:N update"); }), 0);
}

} // namespace
} // namespace vexo::test::updater
