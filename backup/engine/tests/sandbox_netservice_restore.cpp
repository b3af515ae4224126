// The network services through the import driver: the ports their backups would open against
// the appliance's port keys, and the round trip of their settings from one appliance to a
// fresh one.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "restore_fixture.hpp"
#include "vexobackup/confbkp_import.h"
#include "vexobackup/restore_status.hpp"

namespace vexo::test::backup {

namespace {

using VEXO::Backup::ImportTaskMgr;

// A service's default file with its run key.
std::pair<std::string, std::string> service(const std::string &name, const char *autoStart)
{
	// The first half is the file's path and the second its JSON text, so the pair fits an
	// Appliance's files as it is: name "ftpd" with "no" gives the path ending in ftpd.cfg and an
	// auto_start of "no".
	return {"/usr/vexo/etc/vexoservice.d/" + name + ".cfg",
		std::string("{\"auto_start\": \"") + autoStart + "\", \"init_job_map\": {\"upstart\": [\"" + name + "\"]}}"};
}

// What a fresh appliance holds for the network services: every service off, the platform able
// to host websites and HTTPS.
Appliance fresh()
{
	Appliance b;
	b.info = "userHomeEnable=\"yes\"\n";
	b.defaults = "snmp_local_community=\"qmtr\"\nsnmp_default_community=\"vernal\"\nsupportweb=\"yes\"\n"
		     "supportHTTPS=\"yes\"\nnetbkp=\"yes\"\n";
	// insert leaves an entry that is already there untouched. A test that wants one of these
	// services on must therefore replace the entry, as the round trip does with insert_or_assign.
	for (const char *s : {"ftpd", "ftpd-ssl", "sftp", "rsyncd", "img_backupd", "webdav-httpd-pure", "webdav-httpd-ssl",
			      "hostarium"})
		b.files.insert(service(s, "no"));
	b.files["/var/lib/vexoos/service/3"] = "volume=\"/volume1\"\n";
	b.files["/etc/php/php.ini"] = "";
	// APC and display_errors are off here and open_basedir is absent. The round trip's source
	// appliance has the opposite of each, so a restore that skipped PHP would show.
	b.files["/etc/php/conf.d/user-settings.ini"] = "apc.enabled= 0\ndisplay_errors= Off\n";
	b.files["/etc.defaults/php/conf.d/user-settings.ini"] = "open_basedir= /share/Web\n";
	return b;
}

// The state files of the network services, gone before the next appliance is laid.
void forget_services()
{
	// remove_all takes files and whole folders alike and reports no error for a missing path, so
	// the list may mix both kinds and name things a test never created.
	for (const char *p : {"/var/lib/vexoos/ftp.conf", "/var/lib/vexoos/ftp_chroot_rules", "/var/lib/vexoos/bandwidth",
			      "/usr/vexo/etc/vexoS2S.info", "/usr/vexo/etc/chronobkp", "/usr/vexo/etc/snmpd.conf",
			      "/usr/vexo/etc/snmpd.conf.bak", "/etc/httpd", "/etc/php", "/usr/vexo/etc/vexoservice.override",
			      "/run/vexoservice"})
		fs::remove_all(p);
}

// Runs the import driver directly on a database the test fills by hand: backup_rows() adds the
// settings, import() restores them from folder. The round trip test goes through real archives
// instead and uses neither helper.
class NetServiceRestore : public RestoreTask {
protected:
	// Every import() of a test writes to this one task, so a result must be read through task(id)
	// before the next import() starts.
	const std::string id = "confbkp_restore_net";
	const std::string folder = "/tmp/bkp/ConfigBkp";

	void SetUp() override
	{
		RestoreTask::SetUp();
		fresh().lay();
		fs::create_directories(folder);
		// A fatal failure in SetUp keeps the test body from running, so no test works on a missing
		// database.
		ASSERT_EQ(DbCreate((folder + "/" + VEXO_CONFBKP_DB_NAME).c_str()), 0);
	}
	void backup_rows(const std::vector<std::pair<std::string, std::string>> &rows)
	{
		// Key and value are pasted between single quotes, so neither may contain a single quote
		// itself.
		for (const auto &[k, v] : rows)
			sqlite3_tool(folder + "/" + VEXO_CONFBKP_DB_NAME,
				     "insert into confbkp_config_tb values('" + k + "','" + v + "')");
	}
	int import(std::initializer_list<const char *> selection)
	{
		VLIBSZLIST *s = list_of(selection), *shares = list_of({});
		// The total counts each selected name, "pure" included, so {"ftp", "pure"} gives 2.
		// ImportTaskMgr::statusInitV3 leaves "pure" out, but no test here looks at the progress.
		VEXO::Backup::RestoreStatus(id.c_str()).init(static_cast<int>(selection.size()));
		// The lists still belong to this function after the call, so the result is held until both
		// are freed.
		const int rc = VEXO::Backup::VEXOConfBkpImportV3(folder.c_str(), s, shares, 0, "admin", 0, id.c_str());
		VLIBCSzListFree(s);
		VLIBCSzListFree(shares);
		return rc;
	}
};

// Each reader's ports against a port key of the appliance: the restore stops before anything,
// with the port conflict's code and event; a service's own key is no conflict.
TEST_F(NetServiceRestore, EachReadersPortsAreCheckedAgainstTheSystemsPortKeys)
{
	// Each case claims port 5000, which the loop gives to admin_port. The port is the last row,
	// because SCOPED_TRACE names the case by it. The fifth case has no enabling row and must
	// conflict all the same.
	const struct {
		const char *key;
		std::vector<std::pair<std::string, std::string>> rows;
	} cases[] = {
		{"ftp", {{"FTP_isEnableFTP", "1"}, {"FTP_port", "5000"}}},
		{"webdav", {{"WebDAV_isEnableWebDAV", "1"}, {"WebDAV_port", "5000"}}},
		{"webdav", {{"WebDAV_isEnableHttps", "1"}, {"WebDAV_httpsPort", "5000"}}},
		{"webservice", {{"WebServ_isEnableAddPort", "1"}, {"WebServ_HttpPort", "5000"}}},
		{"webservice", {{"WebServ_HttpsPort", "5000"}}},
		{"netbkp", {{"NetBKP_isEnableNetBkp", "1"}, {"NetBKP_rsyncSshdPort", "5000"}}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.rows.back().first);
		Appliance a = fresh();
		a.info += "admin_port=\"5000\"\n";
		a.lay();
		// The database outlives each round. A port 5000 row left from the case before could raise
		// the conflict in place of the reader under test.
		sqlite3_tool(folder + "/" + VEXO_CONFBKP_DB_NAME, "delete from confbkp_config_tb");
		backup_rows(c.rows);
		// Earlier rounds have already left the same event text. Only events from this position on
		// are searched, so each case has to produce its own.
		const std::size_t before = event_texts().size();
		EXPECT_EQ(import({c.key, "pure"}), -1);
		KYR::Task t = task(id);
		EXPECT_EQ(t.getIntProperty("err_code", 0), 3);
		EXPECT_TRUE(t.getBoolProperty("detail_in_log", false));
		// An empty list means the conflict was found before the services were stopped.
		EXPECT_EQ(stop_start(), std::vector<std::string>{});
		const auto texts = event_texts(before + 1);
		EXPECT_NE(std::find(texts.begin() + static_cast<long>(before), texts.end(), "ports 5000 taken"), texts.end());
	}

	// The counterpart: port 5005 is held by WebDavPort, the key of the very service being
	// restored, so the import must return 0.
	Appliance a = fresh();
	a.info += "WebDavPort=\"5005\"\n";
	a.lay();
	sqlite3_tool(folder + "/" + VEXO_CONFBKP_DB_NAME, "delete from confbkp_config_tb");
	backup_rows({{"WebDAV_isEnableWebDAV", "1"}, {"WebDAV_port", "5005"}});
	EXPECT_EQ(import({"webdav", "pure"}), 0);
	// Calls in the list prove that the import got past the port check as far as stopping the
	// services.
	EXPECT_NE(stop_start(), std::vector<std::string>{});
}

// Backups without chroot rules name the chrooted users by uid, or in older ones by name: both
// reach the FTP settings as the names of this appliance's accounts.
TEST_F(NetServiceRestore, OlderChrootListsBecomeTheAccountsNames)
{
	// Uid 1024 and the name "admin" mean the same account, so both forms must end in the same
	// chroot_list line.
	const struct {
		const char *key, *value;
	} cases[] = {{"FTP_szChrootUidList", "1024"}, {"FTP_szChrootList", "admin"}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.key);
		// Without this the second case could pass on the file the first one wrote.
		fs::remove("/var/lib/vexoos/ftp.conf");
		sqlite3_tool(folder + "/" + VEXO_CONFBKP_DB_NAME, "delete from confbkp_config_tb");
		backup_rows({{"FTP_isEnableFTP", "0"}, {"FTP_port", "21"}, {"FTP_sftp_port", "22"}, {c.key, c.value}});
		EXPECT_EQ(import({"ftp", "pure"}), 0);
		EXPECT_NE(testkit::read_file("/var/lib/vexoos/ftp.conf").find("chroot_list=\"admin\"\n"), std::string::npos);
	}
}

// A configured appliance is exported, wiped and replaced by a fresh one, the archive is restored
// there, and a second export is compared with the first.
TEST_F(NetServiceRestore, RoundTripOfTheNetworkServices)
{
	Appliance a = fresh();
	a.info += "ftp_ext_ip=\"10.0.0.9\"\nrsync_sshd_port=\"2022\"\nuse_rsyncd_conf=\"yes\"\nWebDavPort=\"5005\"\n"
		  "secure_WebDavPort=\"5006\"\nwebdavxferlog=\"yes\"\nwebdavanonymouslogin=\"no\"\n"
		  "webdavdepthinfinity=\"yes\"\nrunCalDav=\"yes\"\nsupportweblocaluser=\"yes\"\n"
		  "php_openbasedir_customize=\"yes\"\naddport=\"yes\"\nhttpport=\"8080\"\nrunWebHTTPS=\"yes\"\n"
		  "httpsport=\"8443\"\nrunuserspdy=\"yes\"\nrunuserhsts=\"no\"\nrunsnmpd=\"yes\"\n";
	// The "no" entries from fresh() are already in the map, so they have to be overwritten.
	// img_backupd is not in this list and stays off.
	for (const char *s : {"ftpd", "ftpd-ssl", "sftp", "rsyncd", "webdav-httpd-pure", "webdav-httpd-ssl", "hostarium"})
		a.files.insert_or_assign(service(s, "yes").first, service(s, "yes").second);
	a.files["/var/lib/vexoos/ftp.conf"] =
		"port=\"2121\"\nmode=\"3\"\nlow_port=\"55000\"\nhigh_port=\"55100\"\nanon=\"1\"\nanon_chroot=\"1\"\n"
		"anon_root=\"/share/Public\"\ntimeout=\"600\"\nsftp_enable=\"1\"\nsftp_port=\"2222\"\nfips=\"1\"\n"
		"use_utf8=\"1\"\nchroot=\"1\"\n";
	// Of the two rules only the one starting with 1 reaches FTP_szChrootUidList: the check at the
	// end expects "1024" without 1031.
	a.files["/var/lib/vexoos/ftp_chroot_rules"] = "1:1024:/home\n0:1031:/share\n";
	a.files["/var/lib/vexoos/bandwidth/4"] = "enabled=\"1\"\nplan=\"AAAB\"\n";
	a.files["/var/lib/vexoos/bandwidth/8"] = "enabled=\"1\"\nplan=\"BBBA\"\n";
	a.files["/var/lib/vexoos/bandwidth/2"] = "enabled=\"0\"\nplan=\"CC\"\n";
	a.files["/usr/vexo/etc/vexoS2S.info"] = "[PairedClientInfo]\nclientID=c1\nserverName=peer\ns2sEnabled=yes\n";
	a.files["/usr/vexo/etc/chronobkp/server.conf"] = "enable_server=yes\n";
	a.files["/usr/vexo/etc/snmpd.conf"] = "rocommunity qmtr localhost\nrocommunity public\nrocommunity6 public\n"
					      "createuser mon MD5 0xabc\nrouser mon\nsysName box\nsysLocation rack 2\n";
	a.files["/etc/php/conf.d/user-settings.ini"] = "apc.enabled= 1\ndisplay_errors= On\nopen_basedir= /share/Web:/tmp\n";
	a.files["/etc/httpd/sites-enabled-user/httpd-vhost.conf-user"] =
		"Listen 8081\n<VirtualHost *:8081>\nServerName a.box\nDocumentRoot /share/Web/a\n</VirtualHost>\n";
	a.lay();
	ASSERT_EQ(VEXO::Backup::VEXOConfBkpExport("/tmp/up/a.qcf"), 0);

	// The wipe must come before lay(). The other way round it would delete the PHP files the fresh
	// appliance has just been given, since /etc/php is among the removed paths.
	forget_services();
	fresh().lay();
	const std::string task = task_of("/tmp/up/a.qcf");
	VLIBSZLIST *selection = list_of({"ftp", "netbkp", "webdav", "webservice", "snmp", "pure"});
	ASSERT_EQ(ImportTaskMgr::taskStart(task.c_str(), "admin", selection, nullptr, 0, false), 0) << journal();
	VLIBCSzListFree(selection);
	ASSERT_EQ(VEXO::Backup::VEXOConfBkpExport("/tmp/up/b.qcf"), 0);
	expect_same_services("/tmp/up/a.qcf", "/tmp/up/b.qcf");
	// What the fresh appliance now holds came from the backup, not from its own defaults.
	const std::string b = unpack("/tmp/up/b.qcf", "/tmp/rt/check");
	// Rows come back in the order the export wrote them, not in the order of the "in" list, and
	// the expected text follows that order. Each value is one set on the source appliance above,
	// such as 2121 for the FTP port.
	EXPECT_EQ(sqlite3_tool(b, "select value from confbkp_config_tb where key in ('FTP_port', 'FTP_szChrootUidList', "
				  "'NetBKP_PairName', 'WebDAV_httpsPort', 'WebServ_OpenBaseDir', 'SNMP_V3Account') order by rowid"),
		  "2121\n1024\npeer\n5006\n/share/Web:/tmp\nmon\n");
	EXPECT_EQ(sqlite3_tool(b, "select host, port from confbkp_vhost_tb"), "a.box|8081\n");
	// forget_services() deleted both files, so what is compared here was written after it.
	EXPECT_EQ(testkit::read_file("/usr/vexo/etc/snmpd.conf"), testkit::read_file("/usr/vexo/etc/snmpd.conf.bak"));
}

} // namespace

} // namespace vexo::test::backup
