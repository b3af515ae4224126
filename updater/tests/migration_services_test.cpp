// The firewall description, service port, service settings and log service migrations, each
// through the real table in an appliance root: files before and after byte for byte, the
// programs they start faked with their argument vectors checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "migration_fixture.hpp"
#include "record_log.hpp"

namespace vexo::test::updater {
namespace {

// Tests lay input files in a fresh MigrationFixture, run chosen table rows with run_rows, and then
// compare the files, the log and the calls to faked programs. Fakes and injected faults have to be
// in place before run_rows, because the steps meet them while running. run_rows gives 0 when the
// rows succeed and 1 when one fails, even if a later row succeeds. expect_after names the files
// that should differ, and its second list the files that should be gone; an empty call therefore
// claims that nothing changed. Record logs are built with Encode and Ring, and their expected text
// with Line.
constexpr char kInfo[] = "/etc/vexoinfo.conf";
constexpr char kNotify[] = "/usr/vexo/bin/vexokyrnotify";

// Matches a whole line, source prefix included, so a message with a part that varies is checked
// with starts_with instead.
bool Logged(MigrationFixture &fx, const std::string &line)
{
	// The log is held in one local so that begin and end belong to the same container.
	const auto log = fx.log();
	return std::find(log.begin(), log.end(), line) != log.end();
}

// Reduces the recorded calls to their argument vectors, in call order and with the program path
// first. One comparison then checks the number of calls, their order and every argument; an empty
// result means the program was not started.
std::vector<std::vector<std::string>> Argvs(const testkit::FakeProgram &fake)
{
	std::vector<std::vector<std::string>> out;
	for (auto &c : fake.calls())
		out.push_back(c.argv);
	return out;
}

// ---- firewall descriptions, ports, services ----

TEST(ServiceMigration, SnmpdLocalCommunity)
{
	// The setting runsnmpd decides what happens to the old content: with "no" the line
	// "syslocation x" is replaced, with "yes" it stays and the community follows after an empty
	// line. The value "ab cd" has five characters, one of them a space, so the step falls back to
	// qmtr.
	const struct {
		const char *what;
		std::string info, before, after;
	} cases[] = {
		{"SNMP off: the line alone", "runsnmpd=\"no\"\n", "syslocation x\n", "rocommunity qmtr localhost\n"},
		{"SNMP on: appended after the daemon's settings", "runsnmpd=\"yes\"\n", "syslocation x\n",
		 "syslocation x\n\nrocommunity qmtr localhost\n"},
		{"the community's own setting", "runsnmpd=\"no\"\nsnmpd_local_community=\"abcd\"\n", "",
		 "rocommunity abcd localhost\n"},
		{"a setting not of four lower-case letters", "snmpd_local_community=\"ab cd\"\n", "",
		 "rocommunity qmtr localhost\n"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		MigrationFixture fx;
		fx.lay({{kInfo, c.info}, {"/usr/vexo/etc/snmpd.conf", c.before}});
		EXPECT_EQ(fx.run_rows({13}), 0);
		fx.expect_after({{"/usr/vexo/etc/snmpd.conf", c.after}});
	}
	// No folder for the file: the step fails.
	MigrationFixture fx;
	// Nothing was laid, so /usr/vexo/etc does not exist and opening the file fails with errno 2
	// instead of creating it.
	EXPECT_EQ(fx.run_rows({13}), 1);
	EXPECT_TRUE(Logged(fx, "services.cpp:N fail to open [/usr/vexo/etc/snmpd.conf]! errno=2/No such file or directory"));
}

// The TFTP description's pairs, in the order of the core's hash.
const std::string kTftp = "title=\"TFTP\"\ndst.ports=\"69/udp\"\ndesc_key=\"firewall:firewall_service_desc_tftp\"\n"
			  "port_forward=\"yes\"\ntitle_key=\"firewall:firewall_service_opt_tftp\"\ndesc=\"TFTP\"\n";

// Covers the three states the description folder can be in: absent, holding an older TFTP section,
// or holding another service that already claims the port.
TEST(ServiceMigration, TftpDescription)
{
	const std::string sc = "/usr/vexo/etc/services.d/vexo_tftpsys.sc";
	{
		SCOPED_TRACE("no folder yet");
		MigrationFixture fx;
		// Only the parent folder is made, so the step has to create services.d itself.
		fx.sb.dir("/usr/vexo/etc");
		EXPECT_EQ(fx.run_rows({23}), 0);
		fx.touch_dir("/usr/vexo/etc/services.d");
		// A new file begins with the core's empty line before its first section.
		fx.expect_after({{sc, "\n[TFTP]\n" + kTftp}});
		struct stat st;
		// ASSERT stops the test here if the folder is absent, since st would otherwise be read
		// without having been filled.
		ASSERT_EQ(::stat(fx.sb.host("/usr/vexo/etc/services.d").c_str(), &st), 0);
		// The mask drops the file type bits but keeps setuid, setgid and sticky, so the mode has
		// to be exactly 0755.
		EXPECT_EQ(st.st_mode & 07777, 0755u);
	}
	{
		SCOPED_TRACE("an older description replaced, other sections and keys kept");
		MigrationFixture fx;
		// The file exists already, so the result has no leading empty line. The old title and port
		// 70 give way to the new pairs, while [other] stays ahead of the section.
		fx.lay({{sc, "[other]\ntitle=\"x\"\n[TFTP]\ntitle=\"old\"\ndst.ports=\"70/udp\"\n"}});
		EXPECT_EQ(fx.run_rows({23}), 0);
		fx.expect_after({{sc, "[other]\ntitle=\"x\"\n[TFTP]\n" + kTftp}});
	}
	{
		SCOPED_TRACE("another service's description holds the port: nothing written");
		MigrationFixture fx;
		// The port is given as a range: 60:70/udp contains 69/udp, so the clash is found only if
		// the range is evaluated and not compared as text.
		fx.lay({{"/usr/vexo/etc/services.d/other.sc", "[other]\ntitle=\"Other\"\ndesc=\"Other\"\ndst.ports=\"60:70/udp\"\n"}});
		EXPECT_EQ(fx.run_rows({23}), 1);
		fx.expect_after({});
		const auto log = fx.log();
		EXPECT_TRUE(std::any_of(log.begin(), log.end(),
					[](auto &l) { return l.starts_with("services.cpp:N set section fail! (vexo_tftpsys.sc, "); }));
	}
}

TEST(ServiceMigration, IptablesDenialOfService)
{
	// The script holds the two places the step edits: the PORTFW assignment, after which the DOS
	// line goes in, and the services list, where $DOS has to land inside the closing quote.
	const std::string script = "#!/bin/sh\nPORTFW=\"portfw\"\nstart() {\n\t\tservices=\"$NAT $NATTEST $FW $PORTFW\"\n}\n";
	MigrationFixture fx;
	fx.lay({{"/usr/vexo/etc/rc.d/S01iptables.sh", script, 0755}});
	EXPECT_EQ(fx.run_rows({52}), 0);
	fx.expect_after({{"/usr/vexo/etc/rc.d/S01iptables.sh",
			  "#!/bin/sh\nPORTFW=\"portfw\"\nDOS=\"fw_dos\"\nstart() {\n\t\tservices=\"$NAT $NATTEST $FW $PORTFW $DOS\"\n}\n",
			  0755}});
	// The script itself still parses.
	EXPECT_EQ(fx.sb.run({"/bin/sh", "-n", "/usr/vexo/etc/rc.d/S01iptables.sh"}).status, 0);

	// Without the script there is nothing to edit, and the row reports failure. The error code
	// after "[0x" is left out of the comparison.
	MigrationFixture none;
	EXPECT_EQ(none.run_rows({52}), 1);
	const auto log = none.log();
	EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](auto &l) {
		return l.starts_with("services.cpp:N failed to replace S01iptables.sh[0x");
	}));
}

// A port is reset only when its whole value is 412, and each reset sends one notification to the
// administrators.
TEST(ServiceMigration, PortsSetTo412AreReset)
{
	MigrationFixture fx;
	auto &notify = fx.sb.fake(kNotify);
	// Four of the six values are 412. The value 4120 merely begins with the same digits and must
	// survive, so a prefix or substring match would fail here; 443 is an ordinary value that
	// stays.
	fx.lay({{kInfo, "admin_port=\"412\"\nsecure_admin_port=\"4120\"\nhttpport=\"412\"\nhttpsport=\"443\"\n"
			"sftpPort=\"412\"\nsyslogport=\"412\"\n"}});
	EXPECT_EQ(fx.run_rows({55}), 0);
	fx.expect_after({{kInfo, "admin_port=\"5000\"\nsecure_admin_port=\"4120\"\nhttpport=\"80\"\nhttpsport=\"443\"\n"
				 "sftpPort=\"22\"\nsyslogport=\"514\"\n"}});
	// The first three arguments are the same in each call; only the message text differs.
	const std::string base[] = {kNotify, "@administrators", "kyrnotify:system_event"};
	auto call = [&](const std::string &text) {
		return std::vector<std::string>{base[0], base[1], base[2], text};
	};
	// The calls are compared as one ordered list, so a missing, extra or reordered notification
	// fails the test. The two ports that stay must not appear.
	EXPECT_EQ(Argvs(notify), (std::vector<std::vector<std::string>>{call("KYR's port 412 conflict, reset to 5000."),
									call("HTTP's port 412 conflict, reset to 80."),
									call("SFTP's port 412 conflict, reset to 22."),
									call("Syslog's port 412 conflict, reset to 514.")}));
	const auto log = fx.log();
	EXPECT_TRUE(std::any_of(log.begin(), log.end(),
				[](auto &l) { return l.starts_with("services.cpp:N KYR conflict: reset to 5000 ["); }));
}

// The image backup's port: the description's section and the router's forwarding rule, unless
// another service holds the port. The step goes on in every case.
TEST(ServiceMigration, ImageBackupPort)
{
	const std::string sc = "/usr/vexo/etc/services.d/versionbkp_server.sc";
	const std::string router = "/usr/vexo/sbin/vexoroutertool";
	const std::string before = "[versionbkp]\ntitle=\"Network Backup to Volume\"\ndesc=\"Backup\"\ndst.ports=\"9999/tcp\"\n";
	{
		SCOPED_TRACE("no conflict");
		MigrationFixture fx;
		// The fake exits with 0 and prints OK, standing in for a router tool that accepts the
		// rule.
		auto &tool = fx.sb.fake(router).reply(0, "OK\n");
		fx.lay({{sc, before}});
		EXPECT_EQ(fx.run_rows({58}), 0);
		// The section is written back in the order of the core's hash.
		fx.expect_after({{sc, "[versionbkp]\ntitle=\"Network Backup to Volume\"\ndst.ports=\"6281/tcp\"\ndesc=\"Backup\"\n"}});
		// The router is told exactly once, with the same port and protocol that went into the
		// description.
		EXPECT_EQ(Argvs(tool), (std::vector<std::vector<std::string>>{{router, "--set", "versionbkp", "6281", "tcp", "no"}}));
	}
	// Two ways for 6281 to be taken, and one without a description. The range 6000:6300/tcp
	// contains 6281; in the forwarding rule it is s_port that clashes, as r_port is 80.
	const struct {
		const char *what;
		std::vector<FileSpec> files;
	} conflicts[] = {
		{"another service's description holds the port",
		 {{sc, before},
		  {"/usr/vexo/etc/services.d/other.sc", "[other]\ntitle=\"Other\"\ndesc=\"Other\"\ndst.ports=\"6000:6300/tcp\"\n"}}},
		{"a port-forward rule holds the port",
		 {{sc, before},
		  {"/etc/portforward/rule.conf",
		   "[rule1]\nservice_id=\"web\"\nprotocol name=\"tcp\"\ns_port=\"6281\"\nr_port=\"80\"\n"}}},
		{"no description to change", {}},
	};
	for (auto &c : conflicts) {
		SCOPED_TRACE(c.what);
		MigrationFixture fx;
		auto &tool = fx.sb.fake(router).reply(0, "OK\n");
		fx.touch_dir("/usr/vexo/etc/services.d");
		// The folder is made explicitly because the last case lays no files and would otherwise
		// have none.
		fx.sb.dir("/usr/vexo/etc/services.d");
		fx.lay(c.files);
		// The row still gives 0, so a port that could not be changed shows only in the log and in
		// the untouched files.
		EXPECT_EQ(fx.run_rows({58}), 0);
		fx.expect_after({});
		// The router must not be told about a port that the description did not get.
		EXPECT_TRUE(tool.calls().empty());
		const auto log = fx.log();
		EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](auto &l) {
			return l.starts_with("services.cpp:N failed to change port for img backup [");
		}));
		// Compares two truth values, so it checks both directions: the conflict message must
		// appear in the two cases with files and must be absent when there is simply no
		// description.
		EXPECT_EQ(std::any_of(log.begin(), log.end(),
				      [](auto &l) { return l.find("Port conflict with existing ports! (port: 6281)") != l.npos; }),
			  !c.files.empty());
	}
}

TEST(ServiceMigration, SshPortIs22)
{
	// The old value does not matter: 2222 is overwritten in place, and a file without the key gets
	// it appended after its other lines.
	for (const std::string before : {"ssh_port=\"2222\"\n", "x=\"1\"\n"}) {
		MigrationFixture fx;
		fx.lay({{kInfo, before}});
		EXPECT_EQ(fx.run_rows({72}), 0);
		fx.expect_after({{kInfo, before == "x=\"1\"\n" ? "x=\"1\"\nssh_port=\"22\"\n" : "ssh_port=\"22\"\n"}});
	}
}

TEST(ServiceMigration, SftpPort)
{
	// An sftpPort of 0 takes over ssh_port, so 0 with 2222 becomes 2222, and 0 without an ssh_port
	// becomes 22. A port that is already set stays even when ssh_port differs, and a missing key
	// becomes 22.
	const struct {
		std::string info, after;
		// Whether the SFTP description file exists. It is set apart from the port values because
		// the removal depends on the file alone: it is true both where the port changes and where
		// it stays.
		bool sc;
	} cases[] = {
		{"sftpPort=\"0\"\nssh_port=\"2222\"\n", "sftpPort=\"2222\"\nssh_port=\"2222\"\n", true},
		{"sftpPort=\"0\"\nssh_port=\"22\"\n", "sftpPort=\"22\"\nssh_port=\"22\"\n", false},
		{"sftpPort=\"0\"\n", "sftpPort=\"22\"\n", false},
		{"sftpPort=\"22\"\nssh_port=\"2222\"\n", "sftpPort=\"22\"\nssh_port=\"2222\"\n", true},
		{"x=\"1\"\n", "x=\"1\"\nsftpPort=\"22\"\n", false},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.info);
		MigrationFixture fx;
		auto &tool = fx.sb.fake("/usr/vexo/bin/servicetool");
		fx.lay({{kInfo, c.info}});
		if (c.sc)
			fx.lay({{"/usr/vexo/etc/services.d/vexo_sftpsys.sc", "[sftp]\n"}});
		EXPECT_EQ(fx.run_rows({97}), 0);
		// The tool is faked: the description stays where the real one would remove it.
		fx.expect_after({{kInfo, c.after}});
		// Stays empty when there is no description file, so the comparison below also proves that
		// the tool was not started.
		std::vector<std::vector<std::string>> calls;
		if (c.sc)
			calls.push_back({"/usr/vexo/bin/servicetool", "--remove-configure-file", "--build-in", "vexo_sftpsys.sc"});
		EXPECT_EQ(Argvs(tool), calls);
	}
}

// Row 45 moves the package's port file to this path and row 100 reads it from there, so both tests
// share the name.
const std::string kSyslogSc = "/usr/vexo/etc/services.d/vexo_syslog.sc";

// Builds the two-section description with the BSD ports fixed at 514 over udp and tcp. Only the
// IETF ports vary: passing "514/udp,514/tcp" makes the sections equal, "6514/tcp" keeps them
// apart.
std::string SyslogSc(const std::string &ietfPorts)
{
	return "[syslog_server]\ntitle=\"Log Receiving\"\ndesc=\"BSD log receiving of Annalist\"\ndst.ports=\"514/udp,514/tcp\"\n"
	       "[syslog_server_ietf]\ntitle=\"Log Receiving (IETF)\"\ndesc=\"IETF log receiving of Annalist\"\ndst.ports=\"" +
	       ietfPorts + "\"\n";
}

// One section left, with the combined description (the section is written back in its pairs'
// order of the core's hash).
const std::string kMergedSc =
	"[syslog_server]\ntitle=\"Log Receiving\"\ndst.ports=\"514/udp,514/tcp\"\ndesc=\"BSD/IETF log receiving of Annalist\"\n";

TEST(ServiceMigration, SyslogPortsMergedWhenEqual)
{
	MigrationFixture fx;
	fx.lay({{kSyslogSc, SyslogSc("514/udp,514/tcp")}});
	EXPECT_EQ(fx.run_rows({100}), 0);
	fx.expect_after({{kSyslogSc, kMergedSc}});

	// The ports 514 and 6514 differ, so both sections must stay. That counts as success, not as a
	// failed merge.
	MigrationFixture apart;
	apart.lay({{kSyslogSc, SyslogSc("6514/tcp")}});
	EXPECT_EQ(apart.run_rows({100}), 0);
	apart.expect_after({});

	// A missing description is a failure here, unlike in row 101, which accepts it.
	MigrationFixture missing;
	EXPECT_EQ(missing.run_rows({100}), 1);
	EXPECT_TRUE(Logged(missing, "services.cpp:N failed to get bsd port setting of Annalist"));
}

TEST(ServiceMigration, VersionBackupDescription)
{
	const std::string sc = "/usr/vexo/etc/services.d/versionbkp_server.sc";
	const std::string text = "[versionbkp]\ntitle=\"Network Backup to Volume\"\n"
				 "title_key=\"firewall:firewall_service_opt_version_bkp\"\ndesc=\"Network Backup to Volume\"\n"
				 "desc_key=\"firewall:firewall_service_desc_version_bkp\"\ndst.ports=\"6281/tcp\"\n"
				 "port_forward=\"yes\"\n";
	// Guards the expected text itself: an accidental change of its length stops the test before
	// any file is compared.
	ASSERT_EQ(text.size(), 226u);
	MigrationFixture fx;
	// The old file has another port and the unusual mode 0640. Its content is replaced as a whole,
	// but the mode has to carry over to the new file.
	fx.lay({{sc, "[versionbkp]\ndst.ports=\"1234/tcp\"\n", 0640}});
	EXPECT_EQ(fx.run_rows({101}), 0);
	fx.expect_after({{sc, text, 0640}});

	// A missing file is not created.
	MigrationFixture none;
	none.touch_dir("/usr/vexo/etc/services.d");
	none.sb.dir("/usr/vexo/etc/services.d");
	EXPECT_EQ(none.run_rows({101}), 0);
	none.expect_after({});

	// A short write leaves the old file, without a temporary beside it.
	MigrationFixture full;
	full.lay({{sc, "[versionbkp]\n"}});
	// The path ends in a dot after the final name, which aims the fault at the temporary file and
	// not at the description itself.
	full.sb.kemu("fail write 1 ENOSPC path=versionbkp_server.sc.\n");
	EXPECT_EQ(full.run_rows({101}), 1);
	full.expect_after({});
	EXPECT_TRUE(Logged(full, "services.cpp:N write version backup sc file " + sc + " failed"));
}

TEST(ServiceMigration, ServiceSettingsCarriedOver)
{
	const std::string dir = "/usr/vexo/etc/vexoservice.d/";
	const std::string defaults = "/usr/vexo/etc.defaults/vexoservice.d/";
	// The double slash comes from joining the backup folder with an absolute path; the system
	// treats it as a single one.
	const std::string previous = "/.vexo/migrate_bkp//usr/vexo/etc/vexoservice.d/";
	const std::string fresh = R"({"auto_start": "yes", "init_job_map": {"upstart": ["ftpd"]}})" "\n";
	// Differs from the fresh text in the two things that should carry over, the run state and the
	// shares. The init_job_map is the same in both and must not reach the override.
	const std::string old = R"({"auto_start": "no", "init_job_map": {"upstart": ["ftpd"]}, "required_resource": {"share": ["pub", "home"]}})" "\n";
	const std::string smb = R"({"auto_start": "no", "init_job_map": {"upstart": ["smbd"]}})" "\n";
	const std::string system = R"({"auto_start": "yes", "init_job_map": {"upstart": ["sys"]}})" "\n";
	MigrationFixture fx;
	// Three services in three states: ftpd has a current, a default and a previous file; smb has
	// only a current one; system has a current and a previous one that disagree on auto_start. As
	// system also has a previous copy, only its name can explain why it gets no override.
	fx.lay({{dir + "ftpd.cfg", fresh},
		{defaults + "ftpd.cfg", fresh},
		{previous + "ftpd.cfg", old},
		{dir + "smb.cfg", smb},
		{dir + "system.cfg", system},
		{previous + "system.cfg", R"({"auto_start": "no", "init_job_map": {"upstart": ["sys"]}})" "\n"}});
	fx.touch_dir("/usr/vexo/etc/vexoservice.override");
	fx.touch_dir("/run/vexoservice/service");
	EXPECT_EQ(fx.run_rows({89}), 0);
	// The previous release's run state and shares now live in the override layer, the default
	// is back in place; a service without a previous copy keeps its file and gets its own run
	// state written through; "system" is left alone.
	fx.expect_after({{dir + "ftpd.cfg", fresh},
			 {"/usr/vexo/etc/vexoservice.override/ftpd.cfg",
			  "{\n  \"auto_start\":\"no\",\n  \"required_resource\":{\n    \"share\":[\n      \"pub\",\n"
			  "      \"home\"\n    ]\n  }\n}"},
			 {"/usr/vexo/etc/vexoservice.override/smb.cfg", "{\n  \"auto_start\":\"no\"\n}"}});
}

// ---- log service ----

TEST(LogMigration, SyslogSettingsMoved)
{
	{
		SCOPED_TRACE("without the server package");
		MigrationFixture fx;
		auto &pkg = fx.sb.fake("/usr/vexo/bin/vexopkg");
		// The client settings still lie at their old path and must move into the folder. The
		// remaining files are leftovers that are deleted, not moved.
		fx.lay({{"/etc/vexosyslog.conf", "server=\"10.0.0.9\"\n"},
			{"/usr/vexo/etc/vexosyslog/system.conf", "x\n"},
			{"/usr/vexo/etc/vexosyslog/client/a.conf", "x\n"},
			{"/usr/vexo/etc/vexologwarden/old", "x\n"}});
		fx.touch_dir("/etc/vexosyslog");
		EXPECT_EQ(fx.run_rows({45}), 0);
		fx.expect_after({{"/etc/vexosyslog/client.conf", "server=\"10.0.0.9\"\n"}},
				{"/etc/vexosyslog.conf", "/usr/vexo/etc/vexosyslog/system.conf",
				 "/usr/vexo/etc/vexosyslog/client/a.conf", "/usr/vexo/etc/vexologwarden/old"});
		// The removed list above names files only, so the emptied folders are checked on their
		// own.
		EXPECT_FALSE(fx.sb.exists("/usr/vexo/etc/vexosyslog/client"));
		EXPECT_FALSE(fx.sb.exists("/usr/vexo/etc/vexologwarden"));
		// The uninstall is requested even though none of the package's files are present.
		EXPECT_EQ(Argvs(pkg), (std::vector<std::vector<std::string>>{{"/usr/vexo/bin/vexopkg", "uninstall", "Logwarden"}}));
	}
	{
		SCOPED_TRACE("with the server package, its uninstall failing");
		MigrationFixture fx;
		// The package tool exits with 1. The row still gives 0, and the failure is visible only as
		// a log line.
		fx.sb.fake("/usr/vexo/bin/vexopkg").reply(1);
		fx.lay({{"/etc/vexosyslog/client.conf", "server=\"a\"\n"},
			{"/var/packages/Logwarden/etc/setting.conf", "arch_count=\"0\"\n"},
			{"/var/packages/Logwarden/etc/notify.conf", "n\n"},
			{"/var/packages/Logwarden/etc/notify.filter", "f\n"},
			{"/usr/local/etc/services.d/logwarden_port", SyslogSc("514/udp,514/tcp")}});
		fx.sb.dir("/usr/vexo/etc/services.d");
		fx.touch_dir("/usr/vexo/etc/services.d");
		EXPECT_EQ(fx.run_rows({45}), 0);
		fx.expect_after({{"/etc/vexosyslog/client.conf", "server=\"a\"\n"},
				 {"/etc/vexosyslog/server.conf", "arch_count=\"0\"\n"},
				 {"/etc/vexosyslog/notify.conf", "n\n"},
				 {"/etc/vexosyslog/notify.filter", "f\n"},
				 {kSyslogSc, SyslogSc("514/udp,514/tcp")}},
				{"/var/packages/Logwarden/etc/setting.conf", "/var/packages/Logwarden/etc/notify.conf",
				 "/var/packages/Logwarden/etc/notify.filter", "/usr/local/etc/services.d/logwarden_port"});
		EXPECT_TRUE(Logged(fx, "logs.cpp:N failed to uninstall Syslog Server package"));
	}
	{
		SCOPED_TRACE("a package file missing: the server part fails where it stops");
		MigrationFixture fx;
		fx.sb.fake("/usr/vexo/bin/vexopkg");
		// The file notify.conf is left out on purpose; it comes between the two others in the
		// order of moving.
		fx.lay({{"/etc/vexosyslog/client.conf", "server=\"a\"\n"},
			{"/var/packages/Logwarden/etc/setting.conf", "s\n"},
			{"/var/packages/Logwarden/etc/notify.filter", "f\n"}});
		EXPECT_EQ(fx.run_rows({45}), 1);
		// The first move is not undone: setting.conf has already become server.conf when
		// notify.conf fails, and notify.filter, which comes later, stays in the package folder.
		fx.expect_after({{"/etc/vexosyslog/server.conf", "s\n"}}, {"/var/packages/Logwarden/etc/setting.conf"});
		EXPECT_TRUE(Logged(fx, "logs.cpp:N failed to move /var/packages/Logwarden/etc/notify.conf"));
		EXPECT_TRUE(Logged(fx, "logs.cpp:N failed to update Syslog Server"));
	}
}

// The package's port file moves to the log service's description (row 45), whose equal BSD and
// IETF ports then become one section (row 100).
TEST(LogMigration, ServerPortFileMovedAndMerged)
{
	MigrationFixture fx;
	fx.sb.fake("/usr/vexo/bin/vexopkg");
	fx.lay({{"/etc/vexosyslog.conf", "server=\"a\"\n"},
		{"/var/packages/Logwarden/etc/setting.conf", "s\n"},
		{"/var/packages/Logwarden/etc/notify.conf", "n\n"},
		{"/var/packages/Logwarden/etc/notify.filter", "f\n"},
		{"/usr/local/etc/services.d/logwarden_port", SyslogSc("514/udp,514/tcp")}});
	fx.sb.dir("/usr/vexo/etc/services.d");
	fx.touch_dir("/usr/vexo/etc/services.d");
	fx.touch_dir("/etc/vexosyslog");
	// Row 45 has to come first, because it puts in place the file that row 100 reads; row 100
	// without that file gives 1.
	EXPECT_EQ(fx.run_rows({45, 100}), 0);
	EXPECT_EQ(fx.sb.read(kSyslogSc), kMergedSc);
}

TEST(LogMigration, ClientFormatFailureLetsLaterRowsRun)
{
	MigrationFixture fx;
	// There is no client.conf, so row 75 has nothing to change and fails, while row 72 finds its
	// settings file.
	fx.lay({{kInfo, "ssh_port=\"2222\"\n"}});
	// The result is 1 because of row 75, yet the port must still become 22: a failed row does not
	// end the run.
	EXPECT_EQ(fx.run_rows({75, 72}), 1);
	EXPECT_TRUE(Logged(fx, "migration.cpp:N failed to exec 4931"));
	fx.expect_after({{kInfo, "ssh_port=\"22\"\n"}});

	MigrationFixture ok;
	// An existing ietf value is turned back to bsd, with the other settings and the mode 0600
	// kept.
	ok.lay({{"/etc/vexosyslog/client.conf", "server=\"a\"\nserver_format=\"ietf\"\n", 0600}});
	EXPECT_EQ(ok.run_rows({75}), 0);
	ok.expect_after({{"/etc/vexosyslog/client.conf", "server=\"a\"\nserver_format=\"bsd\"\n", 0600}});
}

TEST(LogMigration, ArchiveLimitsGetSwitches)
{
	// A limit of 0 means switched off: its switch becomes "0" and the limit itself gets a usable
	// number, 10000000 or 2592000. Other limits stay and get the switch "1". With no limits at
	// all, only the two switches are added, both "1".
	const struct {
		std::string before, after;
	} cases[] = {
		{"arch_count=\"0\"\narch_time=\"0\"\n",
		 "arch_count=\"10000000\"\narch_time=\"2592000\"\narch_count_enable=\"0\"\narch_time_enable=\"0\"\n"},
		{"arch_count=\"500000\"\narch_time=\"86400\"\n",
		 "arch_count=\"500000\"\narch_time=\"86400\"\narch_count_enable=\"1\"\narch_time_enable=\"1\"\n"},
		{"x=\"1\"\n", "x=\"1\"\narch_count_enable=\"1\"\narch_time_enable=\"1\"\n"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.before);
		MigrationFixture fx;
		fx.lay({{"/etc/vexosyslog/server.conf", c.before, 0600}});
		EXPECT_EQ(fx.run_rows({102}), 0);
		fx.expect_after({{"/etc/vexosyslog/server.conf", c.after, 0600}});
	}
	MigrationFixture none;
	EXPECT_EQ(none.run_rows({102}), 1);
	EXPECT_TRUE(Logged(none, "logs.cpp:N failed to get archive count setting of Annalist"));
}

// ---- record logs ----

const std::string kEvents = "/usr/vexo/vexosdk/texts/enu/events";
// Events are looked up by their id in hexadecimal digits, so 0x11100001 finds the key 11100001.
// The marks @1 to @4 take the record's four strings in order. The empty text of 11100003 is there
// for the case that must give no line.
const std::string kEventTexts = "[11100000]\n11100001=\"User [@1] logged in from [@2] via [@3] (@4).\"\n"
				"11100002=\"Backup task [@1] finished.\"\n11100003=\"\"\n";

// 2026/01/02 03:04:05 in Berlin.
constexpr uint32_t kWhen = 1767319445;

// Builds a login record whose strings fill the text's four marks: the user, the address, SSH and
// x. The value "t1" is not part of the expected line, while "SYSTEM" is.
Record Login(uint16_t level, const std::string &user)
{
	return {level, kWhen, 0x11100001, "t1", "SYSTEM", {user, "10.0.0.1", "SSH", "x"}};
}

// The line that a Login record should give. The level is passed as a word, since the converter
// turns 3 into err, 2 into warning, and both 1 and 0 into info.
std::string Line(const char *level, const std::string &user)
{
	return std::string(level) + "\t2026/01/02 03:04:05\tSYSTEM:\tUser [" + user + "] logged in from [10.0.0.1] via [SSH] (x).\n";
}

// Walks a converter through intact, wrapped and damaged ring files. Each record begins with a
// length of two bytes, low byte first; a length of 0 or 1 cannot even cover those bytes, so
// reading ends there and the record after it is lost.
TEST(LogConversion, RecordsToTextLines)
{
	const std::string a = Encode(Login(3, "a")), b = Encode(Login(2, "b")), c = Encode(Login(1, "c"));
	const std::string fin = Encode({0, kWhen, 0x11100002, "", "Backup", {"daily", "", "", ""}});
	// The first two arguments of Ring are the offset of the oldest record and the offset where the
	// data ends, both counted from the start of the file with its 16-byte header. An unwrapped
	// body therefore starts at 16 and ends at 16 plus its size; in a wrapped one the oldest offset
	// is the larger.
	const struct {
		const char *what;
		std::string log, text;
	} cases[] = {
		{"in order, the level words", Ring(16, static_cast<uint32_t>(16 + a.size() + b.size() + c.size() + fin.size()),
						   a + b + c + fin),
		 Line("err", "a") + Line("warning", "b") + Line("info", "c") +
			 "info\t2026/01/02 03:04:05\tBackup:\tBackup task [daily] finished.\n"},
		// Oldest at b: b, c to the file's end, then a from the start up to the end offset (the
		// free space between them unread).
		{"a wrapped ring",
		 Ring(static_cast<uint32_t>(16 + a.size() + 10), static_cast<uint32_t>(16 + a.size()), a + std::string(10, '\0') + b + c),
		 Line("warning", "b") + Line("info", "c") + Line("err", "a")},
		{"lengths that overrun the body: skipped", Ring(16, 16 + 3 * 64, [&] {
			 Record bad = Login(3, "bad");
			 // Makes the lengths inside the record reach past its body, while its outer length
			 // still leads to the next record. That is why only this record is dropped and c is
			 // still found.
			 bad.overrun = 40;
			 return a + Encode(bad) + c;
		 }()),
		 Line("err", "a") + Line("info", "c")},
		{"a length of 0 stops", Ring(16, 1000, a + std::string(2, '\0') + c), Line("err", "a")},
		{"a length of 1 stops", Ring(16, 1000, a + std::string("\x01\x00", 2) + c), Line("err", "a")},
		{"a record past the end offset is not read",
		 Ring(16, static_cast<uint32_t>(16 + a.size() + 4), a + b), Line("err", "a")},
		{"a record running past the file's end stops", Ring(16, 5000, a + b.substr(0, b.size() - 3)), Line("err", "a")},
		{"an oldest offset beyond the file", Ring(9000, 20, a), ""},
		{"events without a text: none, empty, no section",
		 Ring(16, 4000, Encode({1, kWhen, 0x11100009, "", "S", {}}) + Encode({1, kWhen, 0x11100003, "", "S", {}}) +
				    Encode({1, kWhen, 0x22200001, "", "S", {}}) + a),
		 Line("err", "a")},
		{"a file shorter than its header", std::string(10, '\0'), ""},
		{"more lines than one write takes",
		 [&] {
			 std::string body;
			 // Even numbers give b and odd ones a, so the body starts with b; the expected text
			 // below has to alternate the same way. The 1500 err lines of 82 bytes and 1500
			 // warning lines of 86 bytes come to 252000 bytes of output.
			 for (int i = 0; i < 3000; i++)
				 body += i % 2 ? a : b;
			 return Ring(16, static_cast<uint32_t>(16 + body.size()), body);
		 }(),
		 [&] {
			 std::string text;
			 for (int i = 0; i < 3000; i++)
				 text += i % 2 ? Line("err", "a") : Line("warning", "b");
			 return text;
		 }()},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		MigrationFixture fx;
		// Times are printed in local time: kWhen is 02:04:05 in UTC and becomes 03:04:05 only with
		// this zone.
		fx.sb.env("TZ", "Europe/Berlin");
		fx.lay({{"/var/log/vexosys.log", c.log}, {kEvents, kEventTexts}});
		fx.touch_dir("/var/log/vexolog");
		EXPECT_EQ(fx.run_rows({27}), 0);
		// Damaged input is no failure either: the old log is removed in each case, and a file that
		// gives no record leaves an empty text file.
		fx.expect_after({{"/var/log/vexolog/vexosys.log", c.text}}, {"/var/log/vexosys.log"});
	}
}

// Every log of the list converts; a missing one is skipped without a message; the old log goes
// only once its text file is written whole, or when it cannot be read at all.
TEST(LogConversion, SourcesKeptUntilWritten)
{
	const std::string a = Encode(Login(3, "a"));
	const std::string log = Ring(16, static_cast<uint32_t>(16 + a.size()), a);
	{
		MigrationFixture fx;
		fx.sb.env("TZ", "Europe/Berlin");
		// Only two logs are laid. The output folder is not, so the step must create it.
		fx.lay({{"/var/log/vexoconn.log", log}, {"/var/log/vexosur.log", log}, {kEvents, kEventTexts}});
		fx.touch_dir("/var/log/vexolog");
		EXPECT_EQ(fx.run_rows({27}), 0);
		fx.expect_after({{"/var/log/vexolog/vexoconn.log", Line("err", "a")},
				 {"/var/log/vexolog/vexosur.log", Line("err", "a")}},
				{"/var/log/vexoconn.log", "/var/log/vexosur.log"});
		const auto lines = fx.log();
		// Exactly two conversion messages, one for each log that exists, which shows that the
		// absent ones stay silent.
		EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto &l) { return l.starts_with("logs.cpp:N Log Convert"); }), 2);
		struct stat st;
		ASSERT_EQ(::stat(fx.sb.host("/var/log/vexolog").c_str(), &st), 0);
		// The folder has to be closed to everyone but its owner.
		EXPECT_EQ(st.st_mode & 07777, 0700u);
	}
	// Each fault hits the first matching call. Failures on the output side keep the old log,
	// because it is still the only copy; an old log that cannot be opened is removed. The 13 in
	// the messages is EACCES, and a null message means that the log is not checked.
	const struct {
		const char *what, *fault;
		bool removed;
		const char *message;
	} cases[] = {
		{"the text file cannot be made", "fail open 1 EACCES path=/var/log/vexolog/vexosys.log\n", false,
		 "logs.cpp:N output log file open failed [13]"},
		{"the text file cannot be written", "fail write 1 ENOSPC path=/var/log/vexolog/vexosys.log\n", false, nullptr},
		{"the old log cannot be read", "fail open 1 EACCES path=/var/log/vexosys.log\n", true,
		 "logs.cpp:N input log file open failed [13]"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		MigrationFixture fx;
		fx.lay({{"/var/log/vexosys.log", log}, {kEvents, kEventTexts}});
		// The folder is made beforehand, so the injected fault is the only thing that can go wrong
		// with the text file.
		fx.sb.dir("/var/log/vexolog", 0700);
		fx.sb.kemu(c.fault);
		// A log that could not be converted does not fail the row, so only the files and the
		// messages tell the cases apart.
		EXPECT_EQ(fx.run_rows({27}), 0);
		EXPECT_EQ(fx.sb.exists("/var/log/vexosys.log"), !c.removed);
		if (!c.removed) {
			// The kept log must be unchanged byte for byte, not merely present.
			EXPECT_EQ(fx.sb.read("/var/log/vexosys.log"), log);
		}
		if (c.message) {
			EXPECT_TRUE(Logged(fx, c.message));
		}
	}
}

} // namespace
} // namespace vexo::test::updater
