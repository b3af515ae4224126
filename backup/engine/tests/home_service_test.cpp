// The home service of a configuration backup in appliance roots whose volumes and shares the
// test lays: what the export records, and where and how far an import turns the service on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/log_lines.hpp"
#include "testkit/run.hpp"
#include "testkit/sandbox.hpp"

namespace vexo::test::backup {

namespace {

using testkit::Sandbox;

// A path as seen inside the sandbox. The probe uses it as it stands, while sqlite3 runs outside
// and needs it translated by sb.host.
const std::string kDir = "/tmp/bkp/ConfigBkp";

// Returns what the probe printed, such as "rc=0\n". The exit status is a separate matter: the
// probe ends with 0 even when the engine answered -1, and with 2 for arguments it does not know. A
// failed expectation here therefore points to the call and not to the engine.
std::string probe(Sandbox &sb, const std::vector<std::string> &args)
{
	std::vector<std::string> argv = {CONFBKP_PROBE};
	argv.insert(argv.end(), args.begin(), args.end());
	const auto r = sb.run(argv);
	EXPECT_EQ(r.status, 0) << r.err;
	return r.out;
}

// Mounted volumes (mount point and file system), in this order, with the settings of the home
// service and the platform's domain and LDAP support. The emulation's configuration of the file
// systems, to which a test may add lines.
std::string lay(Sandbox &sb, const std::vector<std::pair<std::string, std::string>> &volumes, const std::string &info,
		const std::string &more = "")
{
	// Devices are numbered from md2 in list order, whatever the volume is called: with /volume3
	// listed before /volume10, they get /dev/md2 and /dev/md3. The mount table and the volume
	// table have to name the same device for a volume, so both are built in one pass.
	std::string mounts, table, kemu;
	int md = 2;
	for (const auto &[mp, type] : volumes) {
		const std::string dev = "/dev/md" + std::to_string(md++);
		mounts += dev + " " + mp + " " + type + " rw 0 0\n";
		table += dev + " " + mp + " normal none loc-internal cnr-internal\n";
		kemu += "statfs " + mp + " type=" + type + "\n";
		sb.dir(mp);
	}
	// The lines a test adds come after the file system types, in the same configuration.
	sb.kemu(kemu + more);
	sb.proc_file("/proc/mounts", mounts);
	sb.file("/run/vexostorage/volumetab", table);
	sb.file("/etc/vexoinfo.conf", info);
	sb.file("/etc.defaults/vexoinfo.conf", "supportdomain=\"yes\"\nsupportldap=\"yes\"\n");
	sb.dir("/var/lib/vexoos");
	sb.dir("/usr/vexo/etc");
	sb.dir(kDir);
	return kemu;
}

// sqlite3 prints one line for each row with | between the columns. The query sets no order, so the
// expected texts below follow the order in which the export stored its rows.
std::string rows(Sandbox &sb)
{
	const auto r = testkit::run_program({"sqlite3", sb.host(kDir + "/_Vexo_ConfBkp.db"), "select * from confbkp_config_tb"});
	return r.out;
}

// A backup of the home service: on or off, its volume path, domain, LDAP and recycle bin.
void backup(Sandbox &sb, int on, const std::string &path, int domain = 1, int ldap = 1, int recycle = 1)
{
	// Creates the database file itself, so the probe finds one and does not make its own. The
	// volume ID is '1' whatever the path says, which lets the import cases show that the path
	// decides. The path goes into the SQL unescaped, so it must not contain a single quote.
	ASSERT_EQ(testkit::run_program({"sqlite3", sb.host(kDir + "/_Vexo_ConfBkp.db"),
					"create table confbkp_config_tb(key TEXT, value TEXT);"
					"insert into confbkp_config_tb values('Homeservice_isEnableHomeService','" +
						std::to_string(on) + "');"
					"insert into confbkp_config_tb values('Homeservice_volumeID','1');"
					"insert into confbkp_config_tb values('Homeservice_isIncludeLDAPUser','" +
						std::to_string(ldap) + "');"
					"insert into confbkp_config_tb values('Homeservice_isIncludeDomainUser','" +
						std::to_string(domain) + "');"
					"insert into confbkp_config_tb values('Homeservice_isEnableRecycleBin','" +
						std::to_string(recycle) + "');"
					"insert into confbkp_config_tb values('Homeservice_volumePath','" + path + "');"})
			  .status,
		  0);
}

// Compared byte for byte after an import, so the order of the lines counts as well as their
// values.
const char kOff[] = "userHomeEnable=\"no\"\nenableduserhome=\"no\"\nenableluserhome=\"no\"\n"
		    "enable_homeshare_recyclebin=\"no\"\n";

// Without a share called homes, the volume is recorded as 0 with an empty path, and the LDAP key
// missing from the settings is recorded as 0. With the share on /volume2, the ID is 2 and the path
// is kept even though the service is off.
TEST(HomeServiceExport, RecordsTheServiceAndTheVolumeOfTheHomeShare)
{
	Sandbox sb;
	lay(sb, {{"/volume1", "ext4"}, {"/volume2", "ext4"}},
	    "userHomeEnable=\"yes\"\nenableduserhome=\"yes\"\nenable_homeshare_recyclebin=\"yes\"\n");
	ASSERT_EQ(probe(sb, {"row", "homeservice", "export", kDir}), "rc=0\n");
	EXPECT_EQ(rows(sb), "Homeservice_isEnableHomeService|1\nHomeservice_volumeID|0\nHomeservice_isIncludeLDAPUser|0\n"
			    "Homeservice_isIncludeDomainUser|1\nHomeservice_isEnableRecycleBin|1\nHomeservice_volumePath|\n");

	Sandbox with;
	lay(with, {{"/volume1", "ext4"}, {"/volume2", "ext4"}}, kOff);
	ASSERT_EQ(probe(with, {"share", "homes", "/volume2/homes"}), "rc=0\n");
	ASSERT_EQ(probe(with, {"row", "homeservice", "export", kDir}), "rc=0\n");
	EXPECT_EQ(rows(with), "Homeservice_isEnableHomeService|0\nHomeservice_volumeID|2\nHomeservice_isIncludeLDAPUser|0\n"
			      "Homeservice_isIncludeDomainUser|0\nHomeservice_isEnableRecycleBin|0\n"
			      "Homeservice_volumePath|/volume2/homes\n");
}

// The backup asks for domain users, the default of backup(), yet enableduserhome stays "no": with
// the service off, the import does not go on to the other settings.
TEST(HomeServiceImport, ABackupWithTheServiceOffOnlyTurnsItOff)
{
	Sandbox sb;
	lay(sb, {{"/volume1", "ext4"}}, "userHomeEnable=\"yes\"\nenableduserhome=\"no\"\n");
	backup(sb, 0, "/volume1/homes");
	ASSERT_EQ(probe(sb, {"row", "homeservice", "import", kDir}), "rc=0\n");
	EXPECT_EQ(sb.read("/etc/vexoinfo.conf"), "userHomeEnable=\"no\"\nenableduserhome=\"no\"\n");
	EXPECT_EQ(sb.read("/var/lib/vexoos/journal"), "VEXOHomeDisable\n");
}

TEST(HomeServiceImport, ServiceAlreadyOnChangesOnlyDomainLdapAndRecycleBin)
{
	Sandbox sb;
	lay(sb, {{"/volume1", "ext4"}}, "userHomeEnable=\"yes\"\nenableduserhome=\"no\"\nenableluserhome=\"yes\"\n");
	// Domain on, LDAP off and recycle bin on, each the opposite of what the settings hold or leave
	// out. The recycle bin had no line before, so it is added at the end.
	backup(sb, 1, "/volume1/homes", 1, 0, 1);
	ASSERT_EQ(probe(sb, {"row", "homeservice", "import", kDir}), "rc=0\n");
	EXPECT_EQ(sb.read("/etc/vexoinfo.conf"), "userHomeEnable=\"yes\"\nenableduserhome=\"yes\"\nenableluserhome=\"no\"\n"
						 "enable_homeshare_recyclebin=\"yes\"\n");
	EXPECT_EQ(sb.read("/var/lib/vexoos/journal").find("VEXOUserHomeEnable"), std::string::npos);
	EXPECT_FALSE(sb.exists("/var/lib/vexoos/home"));
}

TEST(HomeServiceImport, HomesGoToTheBackedUpVolumeOrElseTheFirstThatQualifies)
{
	// An empty share means that none is laid before the import. The second and third cases have
	// the volumes in both orders, so a match on the first characters alone would choose /volume10
	// in either one.
	struct Case {
		std::vector<std::pair<std::string, std::string>> volumes;
		std::string backedUp, share, want;
	} cases[] = {
		{{{"/volume1", "ext4"}, {"/volume2", "ext4"}}, "/volume2/homes", "", "/volume2"},
		// "/volume10" is another volume than "/volume1"
		{{{"/volume3", "ext4"}, {"/volume10", "ext4"}}, "/volume1/homes", "", "/volume3"},
		{{{"/volume10", "ext4"}, {"/volume3", "ext4"}}, "/volume1/homes", "", "/volume3"}, // volumes in number order
		// a file system the homes cannot live on is passed over
		{{{"/volume1", "ntfs"}, {"/volume2", "ext4"}}, "/volume9/homes", "", "/volume2"},
		// an existing home share keeps its volume
		{{{"/volume1", "ext4"}, {"/volume2", "ext4"}}, "/volume1/homes", "/volume2/homes", "/volume2"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.backedUp + " onto " + c.volumes[0].first + "," + c.volumes[1].first);
		Sandbox sb;
		lay(sb, c.volumes, kOff);
		if (!c.share.empty()) {
			ASSERT_EQ(probe(sb, {"share", "homes", c.share}), "rc=0\n");
		}
		backup(sb, 1, c.backedUp);
		ASSERT_EQ(probe(sb, {"row", "homeservice", "import", kDir}), "rc=0\n");
		EXPECT_EQ(sb.read("/var/lib/vexoos/home"), "volume=\"" + c.want + "\"\n");
		EXPECT_EQ(sb.read("/etc/vexoinfo.conf"), "userHomeEnable=\"yes\"\nenableduserhome=\"yes\"\n"
							 "enableluserhome=\"yes\"\nenable_homeshare_recyclebin=\"yes\"\n");
	}
	// Neither file system qualifies, not even on the volume that the backup names. The import then
	// fails before it changes a setting.
	Sandbox none;
	lay(none, {{"/volume1", "vfat"}, {"/volume2", "ntfs"}}, kOff);
	backup(none, 1, "/volume1/homes");
	EXPECT_EQ(probe(none, {"row", "homeservice", "import", kDir}), "rc=-1\n");
	EXPECT_TRUE(testkit::logged(none.syslog_records(), "homeservice.cpp", "no supported volume"));
	EXPECT_EQ(none.read("/etc/vexoinfo.conf"), kOff);
}

TEST(HomeServiceImport, AVolumePathThatCouldAddSettingsOrOverrunsRestoresNothing)
{
	// The first path closes the quoted value and starts a settings line of its own; the second is
	// longer than the 4096 bytes Linux allows for a path. Both have to be refused before the first
	// step, hence the untouched settings and the absent journal.
	for (const std::string &path : {std::string("/volume1/homes\"\nuserHomeEnable=\"yes"), std::string(5000, 'v')}) {
		Sandbox sb;
		lay(sb, {{"/volume1", "ext4"}}, kOff);
		backup(sb, 1, path);
		EXPECT_EQ(probe(sb, {"row", "homeservice", "import", kDir}), "rc=-1\n");
		EXPECT_EQ(sb.read("/etc/vexoinfo.conf"), kOff);
		EXPECT_FALSE(sb.exists("/var/lib/vexoos/journal"));
	}
}

TEST(HomeServiceImport, AFailingStepLeavesTheEarlierOnesAndSkipsTheRest)
{
	// Each step rewrites the settings once: the n-th rewrite failing leaves the steps before it
	// done and none after it.
	const std::vector<std::string> after = {
		kOff,
		"userHomeEnable=\"yes\"\nenableduserhome=\"no\"\nenableluserhome=\"no\"\nenable_homeshare_recyclebin=\"no\"\n",
		"userHomeEnable=\"yes\"\nenableduserhome=\"yes\"\nenableluserhome=\"no\"\nenable_homeshare_recyclebin=\"no\"\n",
		"userHomeEnable=\"yes\"\nenableduserhome=\"yes\"\nenableluserhome=\"yes\"\nenable_homeshare_recyclebin=\"no\"\n",
		"userHomeEnable=\"yes\"\nenableduserhome=\"yes\"\nenableluserhome=\"yes\"\nenable_homeshare_recyclebin=\"yes\"\n",
	};
	// Entry n - 1 is the state expected when rewrite n fails. With n at 2, the first rewrite has
	// set userHomeEnable and the domain step fails, so the second entry applies. The last round, n
	// at 5, injects no failure and expects all four settings on.
	for (std::size_t n = 1; n <= after.size(); n++) {
		SCOPED_TRACE(n);
		Sandbox sb;
		const bool fails = n < after.size();
		// The fault is set on rename for this one path, so renames of other files do not use up
		// the count.
		lay(sb, {{"/volume1", "ext4"}}, kOff,
		    fails ? "fail rename " + std::to_string(n) + " EIO path=/etc/vexoinfo.conf\n" : "");
		backup(sb, 1, "/volume1/homes");
		EXPECT_EQ(probe(sb, {"row", "homeservice", "import", kDir}), fails ? "rc=-1\n" : "rc=0\n");
		EXPECT_EQ(sb.read("/etc/vexoinfo.conf"), after[n - 1]);
	}
}

} // namespace

} // namespace vexo::test::backup
