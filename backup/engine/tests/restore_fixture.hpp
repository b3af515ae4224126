// A configuration restore in an appliance root, end to end: the appliance's account files and
// texts, the configuration-restore program at its path, the restore task's properties, the
// stand-ins' journal, and the round trip (export appliance A, restore the archive into a
// fresh appliance B, export B, compare service by service).
//
// The round trip compares, per service, what the two archives' databases hold. A service
// joins it with one row of round_trip_services(); an appliance's own settings join with
// what Appliance::lay writes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <kyrtask/task.hpp>

#include "confbkp_fixture.hpp"
#include "testkit/run.hpp"
#include "testkit/syslog_sink.hpp"
#include "testkit/tempdir.hpp"
#include "vexobackup/confbkp_export.h"
#include "vexobackup/import_task.hpp"

namespace vexo::test::backup {

namespace fs = std::filesystem;

// The id of a process that has ended (and been reaped).
inline pid_t dead_pid()
{
	const pid_t pid = ::fork();
	if (pid == 0)
		::_exit(0);
	::waitpid(pid, nullptr, 0);
	return pid;
}

// One account "name:uid:hash" and one group "name:gid:member,member".
struct Appliance {
	std::vector<std::string> users = {"admin:1024:$6$a$admin"};
	std::vector<std::string> groups = {"users:100:admin", "administrators:101:admin"};
	std::string info = "";     // more lines of "/etc/vexoinfo.conf"
	std::string defaults = ""; // more lines of "/etc.defaults/vexoinfo.conf"
	std::string workgroup = "WORKGROUP"; // the workgroup of "/usr/vexo/etc/smb.conf"
	std::map<std::string, std::string> files; // more files, by path (their folders made)

	// Lays the appliance over whatever the root held: account files, settings and texts.
	void lay() const
	{
		std::vector<Account> accounts;
		for (const std::string &u : users) {
			const auto a = u.find(':'), b = u.find(':', a + 1);
			accounts.push_back({.name = u.substr(0, a),
					    .uid = static_cast<unsigned>(std::stoul(u.substr(a + 1, b - a - 1))),
					    .hash = u.substr(b + 1),
					    .lm = kX});
		}
		lay_accounts(accounts, groups);
		for (const char *d : {"/usr/vexo/etc/private", "/var/lib/vexoos", "/tmp/lock", "/etc.defaults",
				      "/usr/vexo/vexosdk/texts/enu", "/usr/vexo/bin"})
			fs::create_directories(d);
		testkit::write_file("/etc/vexoinfo.conf", "unique=\"box\"\n" + info);
		testkit::write_file("/etc.defaults/vexoinfo.conf", "maxgroups=\"512\"\n" + defaults);
		testkit::write_file("/etc.defaults/VERSION", "majorversion=\"4\"\nminorversion=\"3\"\nbuildnumber=\"1\"\n");
		testkit::write_file("/usr/vexo/vexosdk/texts/enu/events",
				    "[12100000]\n12100012=\"user restore failed\"\n12100014=\"group restore failed\"\n"
				    "1210000C=\"share restore failed\"\n12100042=\"restored\"\n"
				    "12100124=\"ports @1 taken\"\n");
		// The SMB configuration, the name server and the LDAP client's standard profile that the
		// file and directory services read, and the file services' live settings.
		testkit::write_file("/usr/vexo/etc/smb.conf", "[global]\n\tworkgroup = " + workgroup +
								      "\n\tsecurity = user\n\twins server = 10.0.0.1\n"
								      "\tmax protocol = SMB2\n\tlocal master = no\n");
		testkit::write_file("/etc/resolv.conf", "nameserver 10.0.0.53\n");
		fs::create_directories("/usr/vexo/etc.defaults");
		testkit::write_file("/usr/vexo/etc.defaults/nslcd.conf.template", "filter passwd (objectClass=posixAccount)\n");
		fs::create_directories("/usr/vexo/etc/vexoservice.d");
		for (const char *svc : {"samba", "atalk", "bonjour", "nfsd"})
			testkit::write_file(std::string("/usr/vexo/etc/vexoservice.d/") + svc + ".cfg",
					    std::string(R"({"auto_start": "yes", "init_job_map": {"upstart": [")") + svc + R"("]}})");
		testkit::write_file("/usr/vexo/etc/smbinfo.conf", "[global]\n    follow symlinks=yes\n    log level=2\n");
		testkit::write_file("/var/lib/vexoos/afp", "enabled=\"yes\"\ntimemachine=\"tm\"\n");
		testkit::write_file("/var/lib/vexoos/nfs", "read_size=\"32768\"\nv4=\"1\"\n");
		testkit::write_file("/etc/idmapd.conf", "[General]\nDomain = box.lan\n[Static]\na@R = a\n");
		for (const auto &[path, text] : files) {
			fs::create_directories(fs::path(path).parent_path());
			testkit::write_file(path, text);
		}
		std::error_code ec;
		fs::remove("/var/lib/vexoos/journal", ec);
		fs::remove("/var/lib/vexoos/faults", ec);
	}
};

// What an archive's database holds of one service, as the sqlite3 tool prints it.
struct RoundTripService {
	std::string key;
	std::vector<std::string> queries;
};

// The services the round trip compares.
inline const std::vector<RoundTripService> &round_trip_services()
{
	static const std::vector<RoundTripService> services = {
		{"user", {"select name, uid, description, mail, passwd, NTPW, disallowChPasswd, expire from "
			  "confbkp_user_tb order by uid"}},
		{"group", {"select name, gid, description from confbkp_group_tb order by gid",
			   "select group_name, member_name from confbkp_group_member_list_tb order by group_name, member_name"}},
		{"ftp", {"select key, value from confbkp_config_tb where key like 'FTP_%' order by rowid"}},
		{"netbkp", {"select key, value from confbkp_config_tb where key like 'NetBKP_%' order by rowid"}},
		{"webdav", {"select key, value from confbkp_config_tb where key like 'WebDAV_%' order by rowid"}},
		{"webservice", {"select key, value from confbkp_config_tb where key like 'WebServ_%' order by rowid",
				"select folder, host, protocal, port from confbkp_vhost_tb order by host"}},
		{"snmp", {"select key, value from confbkp_config_tb where key like 'SNMP_%' order by rowid"}},
		// A share's NFS rules in their order: the first that matches a host is in force.
		{"share", {"select share_name, description, path, notHideShare, ShareStatus, FTPPrivilege, fType, EncKeyLen, "
			   "acl_archive, acl, acl_size from confbkp_share_tb order by share_name",
			   "select share_name, user_or_group, id, name, privilege from confbkp_share_privilege_id_tb order by "
			   "share_name, privilege, user_or_group, id",
			   "select * from confbkp_share_nfs_rule_tb order by share_path, rowid"}},
		{"workgroup_domain_ldap", {"select key, value from confbkp_config_tb where key glob 'Ad_*' order by key",
					   "select key, value from confbkp_config_tb where key glob 'LDAP*' order by key"}},
		{"homeservice", {"select * from confbkp_config_tb where key like 'Homeservice%'"}},
		{"passwdstrength", {"select * from confbkp_config_tb where key like 'Passwdstrength%'"}},
		{"cifs", {"select * from confbkp_config_tb where key like 'CIFS%'"}},
		{"afp", {"select * from confbkp_config_tb where key like 'AFP%'"}},
		{"nfs", {"select * from confbkp_config_tb where key like 'NFS%'",
			 "select key, value from confbkp_nfs_idmap_tb order by key"}},
		{"app_privilege", {"select * from confbkp_app_privilege_tb order by 1, 2",
				   "select * from confbkp_app_privilege_uid_tb order by 1, 2",
				   "select * from confbkp_app_advanced_privilege_tb order by 1, 2"}},
		{"volume_quota", {"select * from confbkp_user_quota_tb order by 1, 2"}},
		{"app_bandwidth", {"select * from confbkp_user_bandwidth_table order by 1, 2",
				   "select * from confbkp_group_bandwidth_table order by 1, 2"}},
		{"scheduler", {"select * from confbkp_scheduler_table order by 1, 2"}},
		{"diskreport", {"select * from confbkp_storage_report_table order by 1, 2"}},
	};
	return services;
}

class RestoreTask : public ::testing::Test {
protected:
	testkit::SyslogSink events{"/var/run/syslog"};

	void SetUp() override
	{
		Appliance{}.lay();
		::unlink("/usr/vexo/bin/vexoconfbkp");
		ASSERT_EQ(::symlink(VEXOCONFBKP, "/usr/vexo/bin/vexoconfbkp"), 0);
	}

	// The restore task of an archive, made as an upload makes it; "" when none was made.
	static std::string task_of(const std::string &archive, int *rc = nullptr)
	{
		std::string id;
		const int r = VEXO::Backup::ImportTaskMgr::taskCreate(archive, id);
		if (rc)
			*rc = r;
		return id;
	}
	static KYR::Task task(const std::string &id) { return KYR::Task("@administrators", id); }
	static std::string property(const std::string &id, const std::string &name)
	{
		const Json::Value v = task(id).getProperty(name);
		return v.isNull() ? "" : v.isString() ? v.asString() : v.toStyledString();
	}
	static std::string journal() { return testkit::read_file("/var/lib/vexoos/journal"); }
	// The journal lines of the service stop and start and the logging daemon's key, in order.
	static std::vector<std::string> stop_start()
	{
		std::vector<std::string> out;
		for (const std::string &line : testkit::read_lines("/var/lib/vexoos/journal"))
			for (const char *name : {"VLIBNetService\t", "VLIBServiceType", "VEXOVexologd\t"})
				if (line.rfind(name, 0) == 0)
					out.push_back(line);
		return out;
	}
	// Chooses the n-th call of a stand-in to fail.
	static void fail_call(const std::string &name, int n)
	{
		testkit::write_file("/var/lib/vexoos/faults", name + " " + std::to_string(n) + " 0x0B00\n");
	}
	// The texts of the system events received so far (at least n of them).
	std::vector<std::string> event_texts(std::size_t n = 0) { return event_texts_of(events, n); }

	// Per service of round_trip_services(), what the two archives' databases hold.
	static void expect_same_services(const std::string &archiveA, const std::string &archiveB)
	{
		const std::string a = unpack(archiveA, "/tmp/rt/a"), b = unpack(archiveB, "/tmp/rt/b");
		for (const RoundTripService &s : round_trip_services())
			for (const std::string &q : s.queries)
				EXPECT_EQ(sqlite3_tool(a, q), sqlite3_tool(b, q)) << s.key << ": " << q;
	}
	static std::string unpack(const std::string &archive, const std::string &dir)
	{
		fs::create_directories(dir);
		const auto r = testkit::run_program({"tar", "-xzf", archive, "-C", dir});
		EXPECT_EQ(r.status, 0) << r.err;
		return dir + "/" + VEXO_CONFBKP_TOP_NAME + "/" + VEXO_CONFBKP_DB_NAME;
	}
};

} // namespace vexo::test::backup
