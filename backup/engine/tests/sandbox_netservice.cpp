// The network services of the configuration backup against the platform's stand-ins in an
// appliance root: FTP, network backup, SNMP, WebDAV and the web service, restored from rows
// laid in a backup database and exported from live settings laid as files.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <filesystem>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "confbkp_fixture.hpp"
#include "testkit/inside.hpp"
#include "testkit/kemu.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/syslog_sink.hpp"
#include "testkit/tempdir.hpp"
#include "vexobackup/confbkp_netservice.h"
#include "vexobackup/restore_option.hpp"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexoos/bandwidth.h"
#include "vexoos/ftp.h"
#include "vexosdk/service.h"

namespace vexo::test::backup {

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

const char kInfo[] = "/etc/vexoinfo.conf";
const char kLive[] = "/usr/vexo/etc/snmpd.conf";
const char kBak[] = "/usr/vexo/etc/snmpd.conf.bak";

// Every service the imports switch, laid with its run key.
const char *const kServices[] = {"ftpd", "ftpd-ssl", "sftp", "rsyncd", "img_backupd", "webdav-httpd-pure",
				 "webdav-httpd-ssl", "hostarium"};

// Shared fixture. A test lays rows in the backup database or files in the root, calls one import
// or export through ctx, then reads the outcome from the settings files, the run keys, the journal
// of platform calls, the captured log and the events. The helpers use absolute paths under /etc,
// /usr/vexo and /var/lib, so they belong inside the appliance root.
class NetServices : public OpenFolder {
protected:
	void SetUp() override
	{
		OpenFolder::SetUp();
		// The event texts that event_sent() looks for. The @1 and @2 marks are replaced by
		// arguments in the sent text, so a test matches either the part before a mark or the
		// filled-in line.
		testkit::write_file("/usr/vexo/vexosdk/texts/enu/events",
				    "[12100000]\n12100122=\"home service off\"\n"
				    "[11B00000]\n11B00870=\"log on by @1\"\n11B000A2=\"http @1 to @2\"\n11B000A9=\"https @1 to @2\"\n");
		std::filesystem::create_directories("/var/lib/vexoos/service");
		std::filesystem::create_directories("/usr/vexo/etc/vexoservice.d");
		// The two communities named here are the ones expected later: qmtr heads each SNMP file
		// written, and vernal is exported when no configuration exists.
		testkit::write_file("/etc.defaults/vexoinfo.conf",
				    "snmp_local_community=\"qmtr\"\nsnmp_default_community=\"vernal\"\nsupportweb=\"yes\"\n"
				    "supportHTTPS=\"yes\"\n");
		testkit::write_file(kInfo, "userHomeEnable=\"yes\"\n");
		// Every service starts switched off, so a run key that reads as enabled later was set by
		// the import or by the test itself.
		for (const char *s : kServices)
			lay_service(s, "no");
	}

	// Lays a service afresh with the given auto_start. The override and the runtime file are
	// removed too, so that state left by an earlier import in the same test cannot stand in for
	// the value laid here.
	static void lay_service(const std::string &name, const char *autoStart)
	{
		testkit::write_file("/usr/vexo/etc/vexoservice.d/" + name + ".cfg",
				    std::string("{\"auto_start\": \"") + autoStart + "\", \"init_job_map\": {\"upstart\": [\"" + name + "\"]}}");
		::unlink(("/usr/vexo/etc/vexoservice.override/" + name + ".cfg").c_str());
		::unlink(("/run/vexoservice/service/" + name + ".cfg").c_str());
	}
	// Adds rows through the open context with a plain insert, which does not replace a key already
	// there. A test that plays several backups therefore empties the table or updates the row
	// first.
	void rows(const Rows &kv)
	{
		for (const auto &[k, v] : kv) {
			// The %q form doubles single quotes, so a value holding one stays inside its SQL
			// literal. Line breaks pass through as they are, which the tests of multi-line values
			// depend on.
			char *sql = sqlite3_mprintf("insert into confbkp_config_tb values('%q','%q')", k.c_str(), v.c_str());
			ASSERT_EQ(SQLCmdExec(ctx, sql, nullptr), 0);
			sqlite3_free(sql);
		}
	}
	// The backed-up rows of a prefix as "key=value" lines, in order (the export's transaction
	// committed first).
	std::string saved(const std::string &prefix)
	{
		// The query below goes through the sqlite3 tool and not through ctx, so it sees only what
		// has been committed.
		commit();
		return sqlite3_tool(db, "select key || '=' || value from confbkp_config_tb where key like '" + prefix +
						"%' order by rowid");
	}
	// Closes the context to commit its transaction and opens a new one. The ctx pointer changes
	// here, so a copy taken before this call must not be used after it.
	void commit()
	{
		close(ctx);
		ctx = open();
	}
	std::string messages()
	{
		std::string out;
		for (const std::string &m : log.messages())
			out += m + "\n";
		return out;
	}
	// Reads a service's run key. A failed read marks the test as failed, printing the platform's
	// error code, file and line, but does not stop it; the value returned is then whatever is left
	// in key, which starts at 0.
	static int runkey(const char *service)
	{
		int key = 0;
		EXPECT_EQ(VLIBServicecfgRunKeyGet(service, &key), 0)
			<< service << std::hex << " 0x" << VLIBCErrGet() << " " << VLIBCErrorGetFile() << ":" << std::dec
			<< VLIBCErrorGetLine();
		return key;
	}
	// Reads one key of the live settings file. A missing key, an empty value and a failed read all
	// come back as the empty string, so a test that must tell them apart has to read the file
	// itself.
	static std::string info(const char *key)
	{
		char value[256] = "";
		return VLIBCFileGetKeyValue(kInfo, key, value, sizeof value, 0) > 0 ? value : "";
	}
	static std::string journal()
	{
		return testkit::exists("/var/lib/vexoos/journal") ? testkit::read_file("/var/lib/vexoos/journal") : "";
	}
	// Counts the journal lines of exactly this call. A hit must start a line and be followed by a
	// tab or a line end, so a longer name that merely begins with this one is not counted. The
	// count runs over the whole journal, not just since the last import.
	static int calls(const std::string &name)
	{
		int n = 0;
		// The added line break lets the first journal line match the same pattern as the later
		// ones.
		const std::string text = "\n" + journal();
		for (std::size_t at = text.find("\n" + name); at != std::string::npos; at = text.find("\n" + name, at + 1))
			if (text[at + 1 + name.size()] == '\t' || text[at + 1 + name.size()] == '\n')
				n++;
		return n;
	}
	bool logged(const std::string &text)
	{
		for (const std::string &m : log.messages())
			if (m.find(text) != std::string::npos)
				return true;
		return false;
	}
	bool event_sent(const std::string &text)
	{
		for (const std::string &t : events.texts(1))
			if (t.find(text) != std::string::npos)
				return true;
		return false;
	}
	static void fault(const std::string &lines) { testkit::write_file("/var/lib/vexoos/faults", lines); }
};

// A TCP listener on the loopback address while it lives.
struct Listener {
	int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	// Takes the port as soon as the object exists; fd is already open here because member
	// initializers run before the constructor body. The object needs a name in the test, since a
	// temporary would close the socket before the import runs.
	explicit Listener(int port)
	{
		sockaddr_in a{};
		a.sin_family = AF_INET;
		a.sin_port = htons(static_cast<uint16_t>(port));
		a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
		EXPECT_EQ(::listen(fd, 1), 0);
	}
	~Listener() { ::close(fd); }
};

// A backup with FTP on and mode 3, which asks for both the plain and the TLS service. Port 2121 is
// the one the two conflict tests occupy.
const Rows kFtpOn = {{"FTP_isEnableFTP", "1"}, {"FTP_port", "2121"}, {"FTP_lowPort", "0"}, {"FTP_highPort", "0"},
		     {"FTP_isEnableSSL", "3"}, {"FTP_timeout", "600"}, {"FTP_sftp_port", "22"},
		     {"FTP_szChrootRuleList", ""}};

// ---- FTP ----

TEST_F(NetServices, AnFtpPortHeldByAnotherListenerFailsTheImportBeforeAnyChange)
{
	rows(kFtpOn);
	Listener other(2121);
	EXPECT_EQ(VEXOConfbkpFTPImport(ctx), -1);
	EXPECT_TRUE(logged("Port Conflict!"));
	// The conflict has to be found before the first write: no settings call in the journal, no
	// ftp.conf created and the run key still off together show that nothing was half applied.
	EXPECT_EQ(calls("VEXOFTPConfSet"), 0);
	EXPECT_FALSE(testkit::exists("/var/lib/vexoos/ftp.conf"));
	EXPECT_EQ(runkey("ftpd"), VEXO_SERVICE_RUNKEY_DISABLE);
}

TEST_F(NetServices, AnFtpPortHeldByTheLiveFtpServiceIsNoConflict)
{
	// The live configuration already names port 2121, so the listener below counts as the FTP
	// service itself. This line is the one difference in setup from the conflict test above.
	testkit::write_file("/var/lib/vexoos/ftp.conf", "port=\"2121\"\n");
	rows(kFtpOn);
	Listener ftpd(2121);
	EXPECT_EQ(VEXOConfbkpFTPImport(ctx), 0);
	EXPECT_EQ(runkey("ftpd"), VEXO_SERVICE_RUNKEY_ENABLE);
	EXPECT_EQ(runkey("ftpd-ssl"), VEXO_SERVICE_RUNKEY_ENABLE);
	EXPECT_EQ(VEXOFTPTimeOutGet(), 600);
}

// Bit 0 of the mode stands for plain FTP and bit 1 for FTP over TLS. Older backups carry
// FTP_isSSL_Only instead: 1 there acts like mode 2 and 0 like mode 3. In the expected values 1 is
// a service that is on and 2 one that is off.
TEST_F(NetServices, TheModeBitsChooseTheFtpRunKeys)
{
	struct Case {
		const char *name;
		Rows mode;
		int ftpd, ftpdSsl;
	} cases[] = {
		{"TLS only in an older backup", {{"FTP_isEnableFTP", "1"}, {"FTP_isSSL_Only", "1"}}, 2, 1},
		{"both in an older backup", {{"FTP_isEnableFTP", "1"}, {"FTP_isSSL_Only", "0"}}, 1, 1},
		{"a later mode row wins", {{"FTP_isEnableFTP", "1"}, {"FTP_isSSL_Only", "1"}, {"FTP_isEnableSSL", "1"}}, 1, 2},
		{"FTP off whatever the bits", {{"FTP_isEnableFTP", "0"}, {"FTP_isEnableSSL", "3"}}, 2, 2},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_EQ(SQLCmdExec(ctx, "delete from confbkp_config_tb", nullptr), 0);
		// Both services are laid as on, so an expected 2 can only come from the import switching
		// the service off.
		lay_service("ftpd", "yes");
		lay_service("ftpd-ssl", "yes");
		rows({{"FTP_port", "21"}, {"FTP_sftp_port", "22"}});
		rows(c.mode);
		EXPECT_EQ(VEXOConfbkpFTPImport(ctx), 0);
		EXPECT_EQ(runkey("ftpd"), c.ftpd);
		EXPECT_EQ(runkey("ftpd-ssl"), c.ftpdSsl);
	}
}

TEST_F(NetServices, AnFtpRestoreSetsTheLibraryAndReloadsTheFirewallOnlyForChangedPorts)
{
	// The live ports equal those of the first backup, which has no row for the passive range. The
	// first import thus finds no port changed and must not reload the firewall, even though it
	// changes many other settings.
	testkit::write_file("/var/lib/vexoos/ftp.conf", "port=\"21\"\nlow_port=\"0\"\nhigh_port=\"0\"\n");
	rows({{"FTP_isEnableFTP", "0"}, {"FTP_port", "21"}, {"FTP_timeout", "0"}, {"FTP_isEnableFIPS", "1"},
	      {"FTP_isEnableSFTP", "1"}, {"FTP_sftp_port", "2222"}, {"FTP_isEnableBandwidthLimit", "1"},
	      {"FTP_szBandwidthPlan", "AAAB"}, {"FTP_szChrootRuleList", "1:1030:/home\n0:1031:/share"}});
	EXPECT_EQ(VEXOConfbkpFTPImport(ctx), 0);
	EXPECT_EQ(calls("VEXOFwRuleHup"), 0);
	EXPECT_EQ(VEXOFTPTimeOutGet(), 300); // 0 in a backup is the default timeout
	EXPECT_EQ(VEXOFTPFIPSEnabledGet(), 1);
	EXPECT_EQ(runkey("sftp"), VEXO_SERVICE_RUNKEY_ENABLE);
	EXPECT_EQ(testkit::read_file("/var/lib/vexoos/ftp_chroot_rules"), "1:1030:/home\n0:1031:/share\n");
	VEXO_BANDWIDTH_GLOBAL bw{};
	ASSERT_EQ(VEXOBandwidthGlobalConfGet(VEXO_BANDWIDTH_FTP, &bw), 0);
	EXPECT_EQ(bw.isEnabled, 1);
	EXPECT_STREQ(bw.szPlan, "AAAB");

	ASSERT_EQ(SQLCmdExec(ctx, "update confbkp_config_tb set value='55000' where key='FTP_lowPort'", nullptr), 0);
	rows({{"FTP_lowPort", "55000"}, {"FTP_highPort", "55999"}});
	// The range goes from 0-0 to 55000-55999 while the FTP port stays 21. That change alone has to
	// cause one reload, and since the journal held none before, the total is 1.
	EXPECT_EQ(VEXOConfbkpFTPImport(ctx), 0);
	EXPECT_EQ(calls("VEXOFwRuleHup"), 1);
}

TEST_F(NetServices, AUserChrootWithTheHomeServiceOffFailsWithItsReason)
{
	testkit::write_file(kInfo, "userHomeEnable=\"no\"\n");
	// FTP itself is off in this backup. The chroot setting is still applied, and so still needs
	// the home service.
	rows({{"FTP_isEnableFTP", "0"}, {"FTP_port", "21"}, {"FTP_isChroot", "1"}});
	EXPECT_EQ(VEXOConfbkpFTPImport(ctx), -1);
	EXPECT_TRUE(logged("Failed to set FTPUserChroot since UserHome is disabled"));
}

TEST_F(NetServices, AnExternalAddressThatWouldAddASettingIsRefused)
{
	// The settings file holds key="value" lines. The first address closes the quote and begins a
	// runsnmpd line of its own, the second breaks the line inside the value, and the third ends
	// the value early and leaves an x behind.
	for (const char *address : {"1.2.3.4\"\nrunsnmpd=\"yes", "1.2.3.4\n", "1.2.3.4\"x"}) {
		ASSERT_EQ(SQLCmdExec(ctx, "delete from confbkp_config_tb", nullptr), 0);
		rows({{"FTP_isEnableFTP", "0"}, {"FTP_port", "21"}, {"FTP_szExtIP", address}});
		EXPECT_EQ(VEXOConfbkpFTPImport(ctx), -1);
		// The whole file is compared, not just the address key, so an added line or a partly
		// written value would show.
		EXPECT_EQ(testkit::read_file(kInfo), "userHomeEnable=\"yes\"\n");
	}
}

TEST_F(NetServices, AnFtpExportWritesTheLiveSettingsInOrder)
{
	// Only the TLS service is on, matching mode 2 in ftp.conf. The export still gives
	// FTP_isEnableFTP=1, with FTP_isEnableSSL=2 telling which kind is meant.
	lay_service("ftpd-ssl", "yes");
	testkit::write_file("/var/lib/vexoos/ftp.conf",
			    "port=\"2121\"\nmode=\"2\"\nanon=\"0\"\nanon_chroot=\"1\"\ntimeout=\"900\"\nsftp_enable=\"1\"\n"
			    "sftp_port=\"22\"\nascii=\"1\"\n");
	// The full rule list is saved as it stands, while the older uid list takes only rules that
	// start with 1 and point at /home. Of these three that leaves 1030: rule 1031 starts with 0
	// and rule 1032 points at /share.
	testkit::write_file("/var/lib/vexoos/ftp_chroot_rules", "1:1030:/home\n0:1031:/home\n1:1032:/share\n");
	testkit::write_file(kInfo, "ftp_ext_ip=\"10.0.0.9\"\n");
	ASSERT_EQ(VEXOConfbkpFTPExport(ctx), 0);
	EXPECT_EQ(saved("FTP_"), "FTP_isEnableFTP=1\nFTP_port=2121\nFTP_lowPort=0\nFTP_highPort=0\nFTP_isReportInPSAV=0\n"
				 "FTP_szExtIP=10.0.0.9\nFTP_isEnableUTF8=0\nFTP_isUseUTF8=0\nFTP_isEnableLog=0\n"
				 "FTP_isEnableSSL=2\nFTP_limit_connection=0\nFTP_upload_limit=0\nFTP_download_limit=0\n"
				 "FTP_isChroot=0\nFTP_isEnableAnon=0\nFTP_szChrootAnon=\nFTP_szChrootUidList=1030\n"
				 "FTP_szChrootRuleList=1:1030:/home\n0:1031:/home\n1:1032:/share\nFTP_isEnableFXP=0\n"
				 "FTP_timeout=900\nFTP_isEnableFIPS=0\nFTP_isEnableBandwidthLimit=0\nFTP_isEnableSFTP=1\n"
				 "FTP_sftp_port=22\nFTP_szBandwidthPlan=\nFTP_isEnableASCII=1\nFTP_isEnableUmask=0\n"
				 "FTP_isEnableFlowControl=0\nFTP_isEnableAnonChroot=0\n");
}

// ---- network backup ----

TEST_F(NetServices, TheVersionBackupRunKeyFollowsTheBackupOnlyWhenItHoldsTheKey)
{
	// A null row means the backup does not hold the key at all.
	const struct {
		const char *row;
		int key;
	} cases[] = {{nullptr, VEXO_SERVICE_RUNKEY_PAUSE},
		     {"1", VEXO_SERVICE_RUNKEY_ENABLE},
		     {"0", VEXO_SERVICE_RUNKEY_DISABLE}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.row ? c.row : "absent");
		ASSERT_EQ(SQLCmdExec(ctx, "delete from confbkp_config_tb", nullptr), 0);
		// The key is laid as paused because neither row value leads to that state. If it is still
		// paused after the import, the import left it alone; laid as off, an absent row and a row
		// of 0 would look the same.
		lay_service("img_backupd", "pause");
		rows({{"NetBKP_isEnableNetBkp", "0"}});
		if (c.row)
			rows({{"NetBKP_isEnableVersionBkp", c.row}});
		EXPECT_EQ(VEXOConfbkpNetBkpImport(ctx), 0);
		EXPECT_EQ(runkey("img_backupd"), c.key);
	}
}

TEST_F(NetServices, EnablingNetworkBackupKeepsItsVolumeAndPausesTheService)
{
	// The service already has a volume. The import must not set the service anew, which the
	// missing VEXOServiceSet call checks below.
	testkit::write_file("/var/lib/vexoos/service/3", "volume=\"/volume1\"\n");
	rows({{"NetBKP_isEnableNetBkp", "1"}, {"NetBKP_rsyncSshdPort", "2022"}, {"NetBKP_isRsync_Mode", "1"},
	      {"NetBKP_isEnableS2S", "1"}, {"NetBKP_PairID", "c1"}, {"NetBKP_PairName", "peer"},
	      {"NetBKP_isEnableChronoBkp", "1"}});
	EXPECT_EQ(VEXOConfbkpNetBkpImport(ctx), 0);
	EXPECT_EQ(runkey("rsyncd"), VEXO_SERVICE_RUNKEY_PAUSE);
	EXPECT_EQ(info("rsync_sshd_port"), "2022");
	EXPECT_EQ(info("use_rsyncd_conf"), "yes");
	EXPECT_EQ(calls("VEXOServiceSet"), 0);
	char value[16] = "";
	ASSERT_GT(VLIBCFileGetKeyValue("/usr/vexo/etc/chronobkp/server.conf", "enable_server", value, sizeof value, 0), 0);
	EXPECT_STREQ(value, "yes");

	// What the import left is what the next export saves.
	ASSERT_EQ(SQLCmdExec(ctx, "delete from confbkp_config_tb", nullptr), 0);
	// The table was emptied first, so what saved() returns comes from this export alone. Keys the
	// backup above never named appear with their live values, such as NetBKP_isEnableVersionBkp=0
	// from img_backupd laid as off.
	ASSERT_EQ(VEXOConfbkpNetBkpExport(ctx), 0);
	EXPECT_EQ(saved("NetBKP_"), "NetBKP_isEnableNetBkp=1\nNetBKP_rsyncSshdPort=2022\nNetBKP_isRsync_Mode=1\n"
				    "NetBKP_isEnableS2S=1\nNetBKP_PairID=c1\nNetBKP_PairName=peer\n"
				    "NetBKP_isEnableChronoBkp=1\nNetBKP_isEnableVersionBkp=0\n"
				    "NetBKP_isEnableBandwidthLimit=0\nNetBKP_szBandwidthPlan=\n");
}

// ---- SNMP ----

const Rows kSnmp = {{"SNMP_V1V2cRocommunity", "public"}, {"SNMP_V3Account", "mon"}, {"SNMP_V3Password", "0xabc"},
		    {"SNMP_Nname", " box "}, {"SNMP_Location", "rack 2"}, {"SNMP_Contact", "ops"}};
// What kSnmp turns into. The local community of the model comes first, the public community gives
// an IPv4 and an IPv6 line, the account gives both its createuser and its rouser line, and the
// name " box " loses its outer spaces.
const char kSnmpFile[] = "rocommunity qmtr localhost\nrocommunity public\nrocommunity6 public\n"
			 "createuser mon MD5 0xabc\nrouser mon\nsysName box\nsysContact ops\nsysLocation rack 2\n";

TEST_F(NetServices, SnmpOffLeavesTheLocalLineLiveAndTheConfigurationInTheCopy)
{
	rows({{"SNMP_isEnableSNMP", "0"}});
	rows(kSnmp);
	EXPECT_EQ(VEXOConfbkpSNMPImport(ctx), 0);
	// With SNMP off, the live file keeps just the local line, and the restored settings wait in
	// the copy. The export reads them from there, so losing the copy would lose the configuration.
	EXPECT_EQ(testkit::read_file(kLive), "rocommunity qmtr localhost\n");
	EXPECT_EQ(testkit::read_file(kBak), kSnmpFile);
	EXPECT_EQ(info("runsnmpd"), "no");
	EXPECT_FALSE(testkit::exists("/usr/vexo/etc/snmpd.conf.tmp"));
}

TEST_F(NetServices, SnmpOnWritesTheConfigurationLiveAndPrivate)
{
	// The old file is laid readable by everyone, so the mode check below shows that the import
	// narrows the access and does not carry over the old mode. Both files hold the communities and
	// the account's password.
	testkit::write_file(kLive, "rocommunity qmtr localhost\n", 0644);
	rows({{"SNMP_isEnableSNMP", "1"}});
	rows(kSnmp);
	EXPECT_EQ(VEXOConfbkpSNMPImport(ctx), 0);
	EXPECT_EQ(testkit::read_file(kLive), kSnmpFile);
	EXPECT_EQ(testkit::read_file(kBak), kSnmpFile);
	for (const char *f : {kLive, kBak}) {
		struct stat st {};
		ASSERT_EQ(::stat(f, &st), 0);
		EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
	}
	EXPECT_EQ(info("runsnmpd"), "yes");
}

TEST_F(NetServices, AnSnmpTextThatWouldAddALineFailsBeforeAnyFileChanges)
{
	// Each text would break out of its own field: a space splits the account into two words, a
	// line feed or a carriage return starts a further directive, and a tab is refused as well.
	const Rows bad[] = {{{"SNMP_V3Account", "mon user"}, {"SNMP_V3Password", "0xabc"}},
			    {{"SNMP_Nname", "box\nexec x /bin/sh"}},
			    {{"SNMP_V1V2cRocommunity", "public\rrocommunity private"}},
			    {{"SNMP_Contact", std::string("ops\tx")}}};
	// The texts must be refused with SNMP off too, because the configuration is then still written
	// to the copy.
	for (const char *on : {"0", "1"})
		for (const Rows &r : bad) {
			SCOPED_TRACE(r[0].second);
			ASSERT_EQ(SQLCmdExec(ctx, "delete from confbkp_config_tb", nullptr), 0);
			testkit::write_file(kLive, "rocommunity old\n");
			testkit::write_file(kInfo, "runsnmpd=\"yes\"\n");
			rows({{"SNMP_isEnableSNMP", on}});
			rows(r);
			EXPECT_EQ(VEXOConfbkpSNMPImport(ctx), -1);
			EXPECT_EQ(testkit::read_file(kLive), "rocommunity old\n");
			EXPECT_FALSE(testkit::exists(kBak));
			EXPECT_EQ(info("runsnmpd"), "yes");
		}
}

// Each file operation of an SNMP import failing in turn, with SNMP on and off: the live file is
// the old one or the new one whole, never a part, and the lock is free afterwards.
TEST_F(NetServices, EachFailingFileStepOfAnSnmpImportKeepsTheLiveFileWhole)
{
	const std::string old = "rocommunity old\n";
	for (const char *on : {"1", "0"}) {
		ASSERT_EQ(SQLCmdExec(ctx, "delete from confbkp_config_tb", nullptr), 0);
		rows({{"SNMP_isEnableSNMP", on}});
		rows(kSnmp);
		// The new live content depends on the switch: the whole configuration when SNMP is on, and
		// the local line alone when it is off.
		const std::string fresh = *on == '1' ? kSnmpFile : "rocommunity qmtr localhost\n";
		int failures = 0;
		for (const char *op : {"open", "write", "fsync", "rename"})
			for (const char *path : {"/usr/vexo/etc/snmpd", "/etc/vexoinfo.conf"})
				for (int nth = 1;; nth++) {
					// Makes the nth operation of this kind on this path fail. The loop raises nth
					// until an import succeeds, so it walks through the failure points without
					// knowing how many there are. The first path is the common start of
					// snmpd.conf, its .bak and its .tmp.
					const std::string rule = std::string("fail ") + op + " " + std::to_string(nth) +
								 " EIO path=" + path + "\n";
					SCOPED_TRACE(std::string("on=") + on + " " + rule);
					// Laid again for each round, since a failure after the live file was replaced
					// leaves the new content behind.
					testkit::write_file(kLive, old);
					::unlink(kBak);
					testkit::kemu_configure(rule);
					const int rc = VEXOConfbkpSNMPImport(ctx);
					// Switched off before the checks, so that the test's own reads and the flock
					// program do not meet the injected failure.
					testkit::kemu_configure("");
					const std::string live = testkit::read_file(kLive);
					EXPECT_TRUE(live == old || live == fresh) << live;
					// With -n, flock gives up at once with a non-zero status if the lock is held,
					// so status 0 shows that the import released it on its failure path too.
					EXPECT_EQ(testkit::run_program({"flock", "-n", "-x", "/tmp/lock/lock_snmp", "true"}).status, 0);
					if (rc == 0) {
						EXPECT_EQ(live, fresh);
						break;
					}
					failures++;
					// Ends the test if an import keeps failing however far the failure is moved,
					// where the loop would otherwise run on.
					ASSERT_LT(nth, 20);
				}
		// Guards against rules that match nothing: each pair of operation and path would then
		// succeed at nth 1, and the test would pass without having tried a single failure.
		EXPECT_GT(failures, 6);
	}
}

TEST_F(NetServices, AnSnmpExportReadsTheFileThatHoldsTheConfiguration)
{
	// The copy holds the full configuration and the live file only the local line, the state an
	// import with SNMP off leaves behind. The export has to prefer the copy.
	testkit::write_file(kBak, kSnmpFile);
	testkit::write_file(kLive, "rocommunity qmtr localhost\n");
	ASSERT_EQ(VEXOConfbkpSNMPExport(ctx), 0);
	EXPECT_EQ(saved("SNMP_"), "SNMP_isEnableSNMP=0\nSNMP_V1V2cRocommunity=public\nSNMP_V3Account=mon\n"
				  "SNMP_V3Password=0xabc\nSNMP_Nname=box\nSNMP_Location=rack 2\nSNMP_Contact=ops\n");

	ASSERT_EQ(SQLCmdExec(ctx, "delete from confbkp_config_tb", nullptr), 0);
	::unlink(kBak);
	// With the copy gone, only the local line is left, and that is never exported. The system
	// counts as having no configuration, so the model's default community is saved and the
	// account, name, location and contact get no rows.
	ASSERT_EQ(VEXOConfbkpSNMPExport(ctx), 0);
	EXPECT_EQ(saved("SNMP_"), "SNMP_isEnableSNMP=0\nSNMP_V1V2cRocommunity=vernal\n");
}

// The model's communities, and the built-in ones on a model whose settings name none: the local
// line heads every file written and is left out of the export; the default community stands in
// for a system without a configuration.
TEST_F(NetServices, TheSnmpCommunitiesComeFromTheModelOrTheBuiltInOnes)
{
	// The first model names no community and so gets the built-in pair; the second names both.
	const struct {
		const char *defaults, *local, *fallback;
	} cases[] = {{"supportweb=\"yes\"\n", "qmtr", "vernal"},
		     {"snmp_local_community=\"lc\"\nsnmp_default_community=\"dc\"\n", "lc", "dc"}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.defaults);
		testkit::write_file("/etc.defaults/vexoinfo.conf", c.defaults);
		const std::string line = std::string("rocommunity ") + c.local + " localhost\n";
		ASSERT_EQ(SQLCmdExec(ctx, "delete from confbkp_config_tb", nullptr), 0);
		rows({{"SNMP_isEnableSNMP", "0"}, {"SNMP_V1V2cRocommunity", "public"}});
		ASSERT_EQ(VEXOConfbkpSNMPImport(ctx), 0);
		EXPECT_EQ(testkit::read_file(kLive), line);
		EXPECT_EQ(testkit::read_file(kBak), line + "rocommunity public\nrocommunity6 public\n");

		ASSERT_EQ(SQLCmdExec(ctx, "delete from confbkp_config_tb", nullptr), 0);
		ASSERT_EQ(VEXOConfbkpSNMPExport(ctx), 0);
		EXPECT_EQ(saved("SNMP_"), "SNMP_isEnableSNMP=0\nSNMP_V1V2cRocommunity=public\n");
		ASSERT_EQ(SQLCmdExec(ctx, "delete from confbkp_config_tb", nullptr), 0);
		::unlink(kBak);
		ASSERT_EQ(VEXOConfbkpSNMPExport(ctx), 0);
		EXPECT_EQ(saved("SNMP_"), std::string("SNMP_isEnableSNMP=0\nSNMP_V1V2cRocommunity=") + c.fallback + "\n");
	}
}

// ---- WebDAV ----

TEST_F(NetServices, AWebDAVRestoreChangesOnlyWhatDiffers)
{
	EXPECT_EQ(VEXOConfbkpWebDAVImport(ctx), 0); // a backup made before WebDAV rows
	EXPECT_EQ(calls("VEXOBandwidthGlobalConfSet"), 0);

	// The backup below gives port 0, which is not taken over, and an https port equal to the live
	// one. No port changes, so the firewall is not reloaded, while the differing log setting is
	// written and reported as an event.
	testkit::write_file(kInfo, "WebDavPort=\"5005\"\nsecure_WebDavPort=\"5006\"\nwebdavxferlog=\"no\"\n");
	rows({{"WebDAV_isEnableWebDAV", "1"}, {"WebDAV_port", "0"}, {"WebDAV_httpsPort", "5006"},
	      {"WebDAV_isEnableLog", "1"}});
	EXPECT_EQ(VEXOConfbkpWebDAVImport(ctx), 0);
	EXPECT_EQ(info("WebDavPort"), "5005");
	EXPECT_EQ(calls("VEXOFwRuleHup"), 0);
	EXPECT_EQ(runkey("webdav-httpd-pure"), VEXO_SERVICE_RUNKEY_ENABLE);
	EXPECT_EQ(info("webdavxferlog"), "yes");
	EXPECT_TRUE(event_sent("log on by "));

	ASSERT_EQ(SQLCmdExec(ctx, "update confbkp_config_tb set value='5007' where key='WebDAV_port'", nullptr), 0);
	EXPECT_EQ(VEXOConfbkpWebDAVImport(ctx), 0);
	EXPECT_EQ(info("WebDavPort"), "5007");
	EXPECT_EQ(calls("VEXOFwRuleHup"), 1);
}

// ---- web service ----

class WebService : public NetServices {
protected:
	// The base lays its own settings file, so it has to run before this one replaces it. The live
	// state here has the home service off and an additional port 8080 on.
	void SetUp() override
	{
		NetServices::SetUp();
		testkit::write_file(kInfo, "userHomeEnable=\"no\"\naddport=\"yes\"\nhttpport=\"8080\"\nhttpsport=\"443\"\n"
					   "runuserspdy=\"yes\"\nrunuserhsts=\"no\"\n");
	}
};

TEST_F(WebService, UserWebsitesWithTheHomeServiceOffFailBeforeAnyChange)
{
	// The backup also turns the additional port off, which differs from the live setting. If the
	// home service were checked only after the ports, the comparison of the whole file below would
	// show the change.
	rows({{"WebServ_isEnableLocalWeb", "1"}, {"WebServ_isEnableHostarium", "1"}, {"WebServ_isEnableAddPort", "0"}});
	const std::string before = testkit::read_file(kInfo);
	EXPECT_EQ(VEXOConfbkpWebServiceImport(ctx), -1);
	EXPECT_TRUE(logged("Enable local web needs to enable home service first."));
	EXPECT_TRUE(event_sent("home service off"));
	EXPECT_EQ(testkit::read_file(kInfo), before);
	EXPECT_EQ(runkey("hostarium"), VEXO_SERVICE_RUNKEY_DISABLE);
}

TEST_F(WebService, ThePortsFollowTheBackupAndSpdyAndHstsAreAlwaysWritten)
{
	// The http port equals the live one, so the change comes from switching the additional port
	// off. The https port 70000 is above 65535, the highest port there is, and must leave 443 in
	// place without failing the import.
	rows({{"WebServ_isEnableAddPort", "0"}, {"WebServ_HttpPort", "8080"}, {"WebServ_HttpsPort", "70000"},
	      {"WebServ_isEnableSPDY", "1"}, {"WebServ_isEnableHSTS", "0"}});
	EXPECT_EQ(VEXOConfbkpWebServiceImport(ctx), 0);
	EXPECT_EQ(info("addport"), "no");
	EXPECT_EQ(info("httpport"), "80"); // the additional port off restores the plain port
	EXPECT_EQ(info("httpsport"), "443");
	EXPECT_EQ(calls("VEXOHttpsPortSet"), 0);
	EXPECT_EQ(calls("VEXOFwRuleHup"), 1); // for the additional port's change only
	EXPECT_TRUE(event_sent("http 8080 to 80"));
	// Rewritten in the default form even where the value is the same.
	const std::string text = testkit::read_file(kInfo);
	EXPECT_NE(text.find("runuserspdy=yes\n"), std::string::npos) << text;
	EXPECT_NE(text.find("runuserhsts=no\n"), std::string::npos) << text;
}

TEST_F(WebService, VirtualHostsTravelWithThePackageAndUnsafeOnesAreNotWritten)
{
	lay_service("hostarium", "yes");
	std::filesystem::create_directories("/etc/httpd/sites-enabled-user");
	testkit::write_file(VEXO_VHOST_HTTP_PATH, "Listen 8081\n<VirtualHost *:8081>\nServerName a.box\nDocumentRoot "
						  "/share/Web/a\n</VirtualHost>\n");
	ASSERT_EQ(VEXOConfbkpWebServiceExport(ctx), 0);
	// The table is read by the sqlite3 tool next, which needs the export's transaction committed.
	commit();
	EXPECT_EQ(sqlite3_tool(db, "select * from confbkp_vhost_tb"), "share/Web/a|a.box|0|8081\n");
	::unlink(VEXO_VHOST_HTTP_PATH);

	// The host file was removed before this, so the host found afterwards can only come from the
	// backup. Its folder is saved without the leading slash and is read back in the same form.
	EXPECT_EQ(VEXOConfbkpWebServiceImport(ctx), 0);
	VEXO_VHOST *hosts = nullptr;
	ASSERT_EQ(VEXOVHostInfoALLGet(&hosts), 1);
	EXPECT_STREQ(hosts->serverName, "a.box");
	EXPECT_STREQ(hosts->documentRoot, "share/Web/a");
	EXPECT_EQ(hosts->port, 8081);
	// The list belongs to the caller, who frees it once the checks on its fields are done.
	VEXOVHostFree(hosts);

	// The first folder climbs out of the share, the second would add an Include line to the web
	// server's configuration, and the third would end a quoted path early.
	for (const char *folder : {"share/../../etc", "share/Web\nInclude /tmp/x", "share/\"x"}) {
		SCOPED_TRACE(folder);
		::unlink(VEXO_VHOST_HTTP_PATH);
		char *sql = sqlite3_mprintf("update confbkp_vhost_tb set folder='%q'", folder);
		ASSERT_EQ(SQLCmdExec(ctx, sql, nullptr), 0);
		sqlite3_free(sql);
		EXPECT_EQ(VEXOConfbkpWebServiceImport(ctx), 0); // the hosts' failure alone does not fail it
		EXPECT_FALSE(testkit::exists(VEXO_VHOST_HTTP_PATH));
		EXPECT_TRUE(logged("WebVHostRestore() Failed!"));
	}
}

TEST_F(WebService, ThePhpSettingsFollowTheBackupAndAFolderListThatWouldAddALineIsRefused)
{
	std::filesystem::create_directories("/etc/php/conf.d");
	std::filesystem::create_directories("/etc.defaults/php/conf.d");
	testkit::write_file("/etc/php/php.ini", "");
	// Holds just two of the keys the backup touches. Those are changed in place, and the missing
	// ones are appended after them, which fixes the line order of the expected text below. The one
	// cache switch sets apc.enabled and both opcache keys.
	const std::string ini = "apc.enabled= 0\ndisplay_errors= Off\n";
	testkit::write_file("/etc/php/conf.d/user-settings.ini", ini);
	testkit::write_file("/etc.defaults/php/conf.d/user-settings.ini", "open_basedir= /share/Web\n");
	rows({{"WebServ_isEnableHostarium", "1"}, {"WebServ_isEnablePHPCache", "1"}, {"WebServ_isEnableDisplayErr", "1"},
	      {"WebServ_isEnableOpenBaseDir", "1"}, {"WebServ_OpenBaseDir", "/share/Web:/tmp"}});
	EXPECT_EQ(VEXOConfbkpWebServiceImport(ctx), 0);
	EXPECT_EQ(testkit::read_file("/etc/php/conf.d/user-settings.ini"),
		  "apc.enabled= 1\ndisplay_errors= On\nopcache.enable= 1\nopcache.enable_cli= 1\nopen_basedir= /share/Web:/tmp\n");
	EXPECT_EQ(info("php_openbasedir_customize"), "yes");

	testkit::write_file("/etc/php/conf.d/user-settings.ini", ini);
	// The line break in the value would make extension=/tmp/x.so a setting of its own. Unlike a
	// virtual host failure, a PHP failure fails the whole import.
	ASSERT_EQ(SQLCmdExec(ctx, "update confbkp_config_tb set value='/share\nextension=/tmp/x.so' where key='WebServ_OpenBaseDir'",
			     nullptr),
		  0);
	EXPECT_EQ(VEXOConfbkpWebServiceImport(ctx), -1);
	EXPECT_TRUE(logged("PHPRestore() Failed!"));
	EXPECT_EQ(testkit::read_file("/etc/php/conf.d/user-settings.ini").find("extension"), std::string::npos);
}

// ---- the port readers ----

TEST_F(NetServices, ThePortReadersGiveWhatTheBackupWouldOpen)
{
	// Turns a reader's linked list into "service:port" items joined by commas. The caller owns
	// each node and its name, both released with free(), so the next pointer is taken before the
	// node goes.
	auto ports = [&](int (*fn)(VEXO_CONFBKP *, CONFBKP_PORT **)) {
		CONFBKP_PORT *list = nullptr;
		EXPECT_EQ(fn(ctx, &list), 0);
		std::string out;
		while (list) {
			out += std::string(out.empty() ? "" : ",") + list->szService + ":" + std::to_string(list->port);
			CONFBKP_PORT *next = list->next;
			std::free(list->szService);
			std::free(list);
			list = next;
		}
		return out;
	};
	// A backup without rows is no error: each reader returns 0 and an empty list.
	EXPECT_EQ(ports(VEXOConfbkpFTPPortGet), "");
	EXPECT_EQ(ports(VEXOConfbkpNetBkpPortGet), "");
	EXPECT_EQ(ports(VEXOConfbkpWebDAVPortGet), "");
	EXPECT_EQ(ports(VEXOConfbkpWebServicePortGet), "");
	// Each reader has its own case: FTP gives its stored port, network backup has no port row and
	// falls back to 22, WebDAV skips 5005 because http is off but keeps 5006, and the web service
	// skips the https port 0.
	rows({{"FTP_isEnableFTP", "1"}, {"FTP_port", "2121"}, {"NetBKP_isEnableNetBkp", "1"},
	      {"WebDAV_isEnableWebDAV", "0"}, {"WebDAV_port", "5005"}, {"WebDAV_isEnableHttps", "1"},
	      {"WebDAV_httpsPort", "5006"}, {"WebServ_isEnableAddPort", "1"}, {"WebServ_HttpPort", "8080"},
	      {"WebServ_HttpsPort", "0"}});
	EXPECT_EQ(ports(VEXOConfbkpFTPPortGet), "ftp:2121");
	EXPECT_EQ(ports(VEXOConfbkpNetBkpPortGet), "ssh:22");
	EXPECT_EQ(ports(VEXOConfbkpWebDAVPortGet), "webdavs_https:5006");
	EXPECT_EQ(ports(VEXOConfbkpWebServicePortGet), "http_extra:8080");
}

// ---- failures of the platform's calls, each in turn ----

// Every call of the platform's that an import makes, each failing once on the same live
// system: the import fails, except for the steps whose failure is only logged (the firewall
// reload of FTP, the package's virtual hosts) and a predicate, whose failure reads as "off".
TEST_F(NetServices, EachFailingCallFailsItsImport)
{
	// The values differ from what lay_live puts down, for example FTP port 2121 against 21 and
	// WebDAV port 5007 against 5005, so the imports have changes to make and calls to record.
	rows({{"FTP_isEnableFTP", "1"}, {"FTP_port", "2121"}, {"FTP_lowPort", "100"}, {"FTP_highPort", "200"},
	      {"FTP_szExtIP", "1.2.3.4"}, {"FTP_sftp_port", "22"}, {"NetBKP_isEnableNetBkp", "1"},
	      {"WebServ_isEnableHostarium", "0"}, {"WebServ_isEnableAddPort", "1"}, {"WebServ_HttpPort", "8088"},
	      {"WebServ_HttpsPort", "8443"}, {"WebServ_isEnableHttps", "1"}, {"WebDAV_isEnableWebDAV", "1"},
	      {"WebDAV_port", "5007"}});
	// Puts the system back to one starting point before every import, so that a call is not
	// skipped because an earlier run already made its change. The journal goes too, leaving only
	// the calls of the coming run.
	auto lay_live = [] {
		for (const char *s : kServices)
			lay_service(s, "no");
		lay_service("hostarium", "yes");
		testkit::write_file("/var/lib/vexoos/service/3", "volume=\"/volume1\"\n");
		testkit::write_file("/var/lib/vexoos/ftp.conf", "port=\"21\"\n");
		testkit::write_file(kInfo, "userHomeEnable=\"yes\"\nWebDavPort=\"5005\"\n");
		::unlink("/var/lib/vexoos/journal");
	};
	const struct {
		const char *name;
		int (*fn)(VEXO_CONFBKP *);
	} imports[] = {{"ftp", VEXOConfbkpFTPImport}, {"netbkp", VEXOConfbkpNetBkpImport},
		       {"webdav", VEXOConfbkpWebDAVImport}, {"webservice", VEXOConfbkpWebServiceImport}};
	for (const auto &imp : imports) {
		lay_live();
		// A run without faults comes first. Its journal names the calls to fail, so a call added
		// to an import later is covered without a change here.
		ASSERT_EQ(imp.fn(ctx), 0) << imp.name << messages();
		std::vector<std::string> made;
		for (const std::string &line : testkit::read_lines("/var/lib/vexoos/journal")) {
			const std::string name = line.substr(0, line.find('\t'));
			if (std::find(made.begin(), made.end(), name) == made.end())
				made.push_back(name);
		}
		// With an empty journal the loop below would try nothing and still pass.
		ASSERT_GE(made.size(), 3u) << imp.name;
		for (const std::string &name : made) {
			SCOPED_TRACE(std::string(imp.name) + " " + name);
			lay_live();
			fault(name + " 1 0x0B00\n");
			// The firewall exception holds for FTP alone: in the other imports the same failing
			// call fails the import.
			const bool survives = (name == "VEXOFwRuleHup" && std::string(imp.name) == "ftp") ||
					      name == "VEXOVHostInfoAllSet" || name == "VEXONetBkpIsEnabled";
			EXPECT_EQ(imp.fn(ctx), survives ? 0 : -1);
			::unlink("/var/lib/vexoos/faults");
		}
	}
}

// ---- the summaries ----

TEST_F(NetServices, TheSummariesListWhatTheBackupHolds)
{
	rows({{"FTP_isEnableFTP", "0"}, {"SNMP_isEnableSNMP", "1"}, {"SNMP_V1V2cRocommunity", "public"},
	      {"SNMP_Nname", "box"}});
	// Renders a summary as "text=value" lines, in order. An entry without a plain value is read
	// from value_multi, so both kinds compare as text.
	auto lines = [&](VEXO::Backup::ServiceListFunc fn) {
		Json::Value children(Json::arrayValue);
		VEXO::Backup::ServiceNode node(&children);
		EXPECT_EQ(fn(ctx, node), 0);
		std::string out;
		for (const Json::Value &c : children)
			out += c["text"].asString() + "=" +
			       (c.isMember("value") ? c["value"].asString() : c["value_multi"].asString()) + "\n";
		return out;
	};
	// FTP off: the three service lines only.
	EXPECT_EQ(lines(VEXO::Backup::VEXOConfbkpFTPList),
		  "ftp:ftp_enable=common:disabled\nftp:ftpes_enabled=common:disabled\nftp:sftp_enabled=common:disabled\n");
	// The community never shows.
	EXPECT_EQ(lines(VEXO::Backup::VEXOConfbkpSNMPList),
		  "snmp:snmp_enable=common:enabled\nsnmp:snmp_desc_v1_v2c=common:enabled\nsnmp:snmp_rocommunity=********\n"
		  "snmp:snmp_desc_v3=common:disabled\nsnmp:snmp_sysName=box\nsnmp:snmp_sysLocation=\nsnmp:snmp_sysContact=\n");
	// The backup holds no network backup rows at all, so this is the summary's default: each
	// service disabled, port 22 and an empty pair name.
	EXPECT_EQ(lines(VEXO::Backup::VEXOConfbkpNetBkpList),
		  "service:service_netbkp_enable=common:disabled\nnetbackup:netbkp_sshd_port=22\n"
		  "s2s:s2s_wiz_lbl_svc_enable=common:disabled\ns2s:s2s_wiz_lbl_svr_pair=\n"
		  "chronobkp:cbk_lbl_enable_service=common:disabled\n");
}

} // namespace

} // namespace vexo::test::backup
