// An appliance of an old release: KYR 5.0 build 4310 installed on a model with the PCI wireless
// card, its settings in the forms that release kept (shares in smb.conf and an old share
// database, backup tasks in the old task files with their crontab schedules, an access point in
// the old wireless file, the six record logs, the PHP user settings in their old folder, the
// web login sessions, the notification keys in vexoinfo.conf ...), and an upgrade to 5.2 build
// 5010 unpacked in its work directory. The sizes grow it for the benchmark.
#pragma once

#include <fcntl.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "appliance.hpp"
#include "record_log.hpp"
#include "testkit/accounts.hpp"
#include "vexocore/bdb.h"
#include "vexocore/cipher.h"
#include "vexocore/file.h"
#include "vexocore/szhash.h"
#include "vexoscheduler/parm.h"
#include "vexoscheduler/task.h"
#include "vexosdk/share.h"

namespace vexo::test::updater {

// The records of a share database file as {name, path}, in the file's order.
inline std::vector<std::pair<std::string, std::string>> share_records(const std::string &dbFile)
{
	std::vector<std::pair<std::string, std::string>> records;
	VLIBBDB *db = VLIBCBdbOpen(dbFile.c_str(), O_RDONLY, 0);
	if (!db)
		return records;
	void *key = nullptr, *value = nullptr;
	int cbKey = 0, cbValue = 0;
	while (VLIBCBdbCursorGet(db, 1, &key, &cbKey, &value, &cbValue) == 0) {
		VEXOSHARE *share = nullptr;
		if (VEXOShareDBUnPack(static_cast<const char *>(value), &share) == 0) {
			records.emplace_back(share->name, share->path);
			VEXOShareFree(share);
		}
	}
	VLIBCBdbFree(key);
	VLIBCBdbFree(value);
	VLIBCBdbClose(db);
	return records;
}

// What grows with a bigger appliance.
struct OldReleaseSize {
	int shares = 3;     // beside "public", which every appliance has
	int users = 3;      // beside admin and guest
	int records = 60;   // across the six record logs
};

// The record logs the log conversion reads, and the event texts it looks the records up in.
inline const char *const kRecordLogs[] = {"vexosys", "vexoconn", "vexobackup", "vexocopy", "vexonetbkp", "vexosur"};
inline const std::string kEventTextFile = "/usr/vexo/vexosdk/texts/enu/events";

struct OldRelease : Appliance {
	OldReleaseSize size;

	explicit OldRelease(OldReleaseSize s = {}) : size(s)
	{
		installed = {{"majorversion", "5"}, {"minorversion", "0"}, {"buildphase", "0"}, {"buildnumber", "4310"}};
		// /volume1 a file system of its own, as the share checks of the recycle bins want it.
		kemu = "statfs /volume1 type=ext4 bsize=1024 blocks=10485760 bfree=10485760 bavail=10485760 dev=2306\n";
		set_key(platform, "support_pci_wifi", "yes");
		set_key(platform, "wifi_default_passphrase", "123456789");
		set_key(platform, "maxlanport", "1");
		settings();
	}

	// The share names, "public" first.
	std::vector<std::string> shares() const
	{
		std::vector<std::string> names = {"public"};
		static const char *const kNamed[] = {"docs", "media", "backup"};
		for (int i = 0; i < size.shares; i++)
			names.push_back(i < 3 ? kNamed[i] : "share" + std::to_string(i + 1));
		return names;
	}
	std::vector<std::string> users() const
	{
		std::vector<std::string> names;
		static const char *const kNamed[] = {"alice", "bob", "carol"};
		for (int i = 0; i < size.users; i++)
			names.push_back(i < 3 ? kNamed[i] : "user" + std::to_string(i + 1));
		return names;
	}

	// A share the old database still holds though smb.conf no longer has it, nor the volume its
	// folder: the rebuild drops it.
	static constexpr const char *kStaleShare = "oldshare";

	// The old share database, one record per share of smb.conf and the stale one; written from
	// outside the root through the database wrapper at the file's place in it.
	void share_db()
	{
		sb.dir("/usr/vexo/etc");
		VLIBBDB *db = VLIBCBdbOpen(sb.host(VEXO_SHARE_DB_PATH).c_str(), O_RDWR | O_CREAT, 0);
		if (!db)
			throw std::runtime_error("cannot make the share database");
		std::vector<std::string> names = shares();
		names.push_back(kStaleShare);
		for (auto &name : names) {
			const std::string path = "/volume1/" + name;
			const std::string comment = name == "public" ? "System default shared folder" : "";
			VEXOSHARE t{};
			t.name = const_cast<char *>(name.c_str());
			t.path = const_cast<char *>(path.c_str());
			t.comment = const_cast<char *>(comment.c_str());
			t.denyList = t.roList = const_cast<char *>("");
			t.rwList = const_cast<char *>("@administrators");
			t.browseable = 1;
			t.keyLength = 32;
			std::unique_ptr<VEXOSHARE, void (*)(VEXOSHARE *)> share(VEXOShareAlloc(&t), VEXOShareFree);
			std::unique_ptr<char, void (*)(void *)> value(share ? VEXOShareDBPack(share.get()) : nullptr, std::free);
			std::string key;
			for (char c : name)
				key.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
			if (!value || VLIBCBdbSet(db, key.c_str(), static_cast<int>(key.size() + 1), value.get(),
						  static_cast<int>(share->size)) != 0) {
				VLIBCBdbClose(db);
				throw std::runtime_error("cannot store share " + name);
			}
		}
		VLIBCBdbClose(db);
	}

private:
	static std::string cipher(const char *plain)
	{
		char out[1024];
		if (!VLIBCryptSzEncrypt(plain, out, sizeof out))
			throw std::runtime_error("cannot cipher");
		return out;
	}

	void settings()
	{
		sb.file("/etc/vexoinfo.conf", kv_text({{"timezone", "UTC"},
						       {"hostname", "kyrbox"},
						       {"admin_port", "5000"},
						       {"secure_admin_port", "5001"},
						       {"ssh_port", "22"},
						       {"sftpPort", "22"},
						       {"net_topology", "ap"},
						       {"enable_smb2", "yes"},
						       {"cifs_recycle_bin_enabled", "yes"},
						       {"eventsmtp", "smtp.example.com"},
						       {"eventport", "25"},
						       {"eventauth", "yes"},
						       {"eventuser", "notify"},
						       {"eventpasscrypted", cipher("mail secret")},
						       {"eventusessl", "no"},
						       {"eventmail1", "admin@example.com"},
						       {"eventmail2", ""},
						       {"eventsubjectprefix", "[kyrbox]"},
						       {"smtp_from_name", "kyrbox"},
						       {"smtp_from_mail", "kyrbox@example.com"}}));
		accounts();
		smb();
		backups();
		wireless();
		logs();
		web();
		services();
		// Time: a local-clock server beside the pool, and the pool file of that release.
		sb.file("/etc/ntp.conf", "server 127.127.1.0\nfudge 127.127.1.0 stratum 10\nserver pool.ntp.org\n"
					 "includefile /etc/ntp.conf.pool\ndriftfile /var/lib/ntp/drift\n");
		sb.file("/etc/ntp.conf.pool", "server 0.pool.ntp.org\n");
		sb.file("/etc/resolv.conf", "nameserver 192.168.1.1\n");
		sb.file("/var/lib/dpkg/status", "Package: busybox\nStatus: install ok installed\n");
		sb.file("/etc/nsswitch.conf", "passwd:     files\ngroup:      files\nhosts:      files dns\n");
		sb.file("/etc/sysconfig/network", "HOSTNAME=kyrbox\nGATEWAY=192.168.1.1\n");
		sb.file("/etc/sysconfig/network-scripts/ifcfg-eth0",
			"DEVICE=eth0\nBOOTPROTO=static\nONBOOT=yes\nIPADDR=192.168.1.20\nNETMASK=255.255.255.0\n");
		sb.file("/etc/ddns.conf", "[Vexolith]\n\tenable=yes\n\tusername=kyrbox\n\thostname=kyrbox.example.net\n\tpasswd=" +
						  cipher("ddns secret") + "\n\tnet=DEFAULT\n\tenable_heartbeat=yes\n");
		sb.file("/etc.defaults/profile", "export PATH=/sbin:/bin:/usr/sbin:/usr/bin\nexport LANG=en_US.UTF-8\n");
		sb.file("/etc/profile", "export PATH=/sbin:/bin:/usr/sbin:/usr/bin\nexport LANG=C\n");
		sb.file("/var/services/homes/admin/.profile", "alias ll='ls -l'\n");
		// The web login sessions: a remembered desktop login and the management client's machine.
		sb.file("/usr/vexo/etc/private/session/current.users",
			"{\"name\":\"admin\",\"remember\":\"1\",\"app\":\"VEXO.Desktop\"}\n"
			"{\"name\":\"VexolithCMS\",\"duration\":\"-1\",\"app\":\"VEXO.CMS.Client\"}\n",
			0600);
	}

	void accounts()
	{
		const std::string noLm = "NO PASSWORDXXXXXXXXXXXXXXXXXXXXX", changed = "5F000000";
		testkit::Accounts files;
		files.passwd("root", 0, 0, "root", "/root")
			.passwd("admin", 1024, 100, "System default user", "/var/services/homes/admin")
			.passwd("guest", 1025, 100, "Guest", "/nonexistent", "/sbin/nologin")
			.passwd("rsync", 1026)
			.passwd("nobody", 65534, 65534, "nobody", "/nonexistent", "/sbin/nologin")
			.shadow("root", "$6$root$Gm1kDqE2Jq0")
			.shadow("admin", "$6$adm$Xw2P9a")
			.shadow("guest", "*")
			.shadow("rsync", "*")
			.shadow("nobody", "*")
			.smbpasswd("admin", 1024, noLm, "8846F7EAEE8FB117AD06BDD830B7586C", changed);
		std::string members;
		unsigned uid = 1027;
		for (auto &u : users()) {
			char nt[33];
			std::snprintf(nt, sizeof nt, "%032X", static_cast<unsigned>(uid * 2654435761u));
			files.passwd(u, uid, 100, "", "/var/services/homes/" + u, "/sbin/nologin")
				.shadow(u, "$6$" + u + "$h" + std::to_string(uid))
				.smbpasswd(u, uid, noLm, nt, changed);
			members += "," + u;
			uid++;
		}
		files.group("root", 0)
			.group("administrators", 101, "admin")
			.group("users", 100, "admin,guest" + members)
			.group("smmsp", 25, "admin,rsync")
			.group("nogroup", 65534)
			.lay(sb);
		sb.file("/etc/rsyncd.secrets", "rsync:secret\n", 0644);
		sb.dir("/root", 0755);
	}

	void smb()
	{
		std::string conf = "[global]\n\tworkgroup=WORKGROUP\n\tserver string=kyrbox\n\tmax protocol=SMB2\n"
				   "";
		for (auto &name : shares()) {
			conf += "[" + name + "]\n\tpath=/volume1/" + name + "\n\tcomment=" +
				(name == "public" ? "System default shared folder" : "") + "\n\twritable=yes\n"
				"\tbrowseable=yes\n\tvalid users=\n\tinvalid users=\n\twrite list=@administrators\n"
				"\tread list=\n";
			sb.dir("/volume1/" + name, 0777);
		}
		sb.file("/usr/vexo/etc/smb.conf", conf);
		sb.file("/usr/vexo/etc.defaults/smb.conf", "[global]\n\tworkgroup=WORKGROUP\n\tmax protocol=SMB2\n");
		share_db();
	}

	// Two local tasks (one folder-based) and a network task, each on its crontab schedule.
	void backups()
	{
		sb.file("/etc/vexolocalbkp.conf",
			"[daily]\ndest_share=\"backup\"\ndest_directory=\"daily\"\ntask_id=\"k1\"\n"
			"bkp_folders=\"/public:/docs\"\nbkp_apps=\"lumarium,blog\"\nschedule_id=\"1\"\nincrbkp=\"0\"\n"
			"last_bkp_result=\"40000000\"\nlast_bkp_time=\"2015/07/01 03:00\"\n"
			"[folders]\ndest_share=\"backup\"\ndest_directory=\"folders\"\ntask_id=\"k2\"\n"
			"bkp_folders=\"/media\"\nschedule_id=\"2\"\nincrbkp=\"1\"\n",
			0600);
		sb.file("/etc/vexonetbkp.conf",
			"[offsite]\nbkp_ip=\"10.0.0.2\"\nbkp_server=\"vault\"\nbkp_module=\"bk\"\nbkp_auth_user=\"backup\"\n"
			"server_pass2=\"" + cipher("rsync secret") + "\"\nserver_pass=\"\"\ndest_directory=\"kyrbox\"\n"
			"task_id=\"n1\"\nbkp_folders=\"/docs\"\nschedule_id=\"3\"\nbandwidthlimit=\"0\"\n",
			0600);
		// The schedules in the task scheduler, run from its crontab lines.
		struct Sched {
			int id;
			const char *name, *app, *cmd, *week;
			unsigned hour, minute;
		} scheds[] = {
			{1, "daily", "VEXO.QRT.BackupApp.LocalBackup", "/usr/vexo/bin/vexolocalbkp -a \"daily\"", "1111111", 3, 0},
			{2, "folders", "VEXO.QRT.BackupApp.LocalBackup", "/usr/vexo/bin/vexolocalbkp -a \"folders\"", "1000000", 2, 30},
			{3, "offsite", "VEXO.QRT.BackupApp.NetBackup", "/usr/vexo/bin/vexonetbkp -a \"offsite\"", "0000001", 1, 0},
		};
		std::string crontab = "MAILTO=\"\"\nPATH=/sbin:/bin:/usr/sbin:/usr/bin\n#minute\thour\tmday\tmonth\twday\twho\tcommand\n";
		sb.file("/usr/vexo/etc/scheduled_tasks", "");
		for (auto &t : scheds) {
			VEXO_SCHED_TASK task{};
			task.id = t.id;
			task.state = VEXO_SCHED_STATE_ENABLED;
			task.type = VEXO_SCHED_TYPE_WEEKLY;
			task.runHour = t.hour;
			task.runMin = t.minute;
			task.canRunAppSameTime = task.canRunTaskSameTime = 1;
			std::snprintf(task.szName, sizeof task.szName, "%s", t.name);
			std::snprintf(task.szApp, sizeof task.szApp, "%s", t.app);
			std::snprintf(task.szAppName, sizeof task.szAppName, "#backup:app_name#");
			std::snprintf(task.szCmd, sizeof task.szCmd, "%s", t.cmd);
			std::snprintf(task.szWeek, sizeof task.szWeek, "%s", t.week);
			VLIBSZHASH *hash = VLIBCSzHashAlloc(1024);
			const bool ok = hash && VEXOSchedTaskToHash(&hash, &task) == 0 &&
					VLIBCFileAddSection(sb.host("/usr/vexo/etc/scheduled_tasks").c_str(),
							    std::to_string(t.id).c_str(), hash, nullptr) == 1;
			VLIBCSzHashFree(hash);
			if (!ok)
				throw std::runtime_error(std::string("cannot store the schedule of ") + t.name);
			std::string days;
			for (int d = 0; d < 7; d++)
				if (t.week[d] != '0')
					days += (days.empty() ? "" : ",") + std::to_string(d);
			crontab += std::to_string(t.minute) + "\t" + std::to_string(t.hour) + "\t*\t*\t" + days +
				   "\troot\t/tmp/vexoschedtask --run id=" + std::to_string(t.id) + "\n";
		}
		sb.file("/tmp/scheduled_tasks", sb.read("/usr/vexo/etc/scheduled_tasks"));
		sb.file("/etc/crontab", crontab);
	}

	void wireless()
	{
		sb.file("/usr/vexo/etc/wireless_ap.conf",
			"[radio0]\nbssid=02:11:32:aa:bb:cd\nssid=kyrbox-wifi\nchannel=6\nencryption=2\nwpa=2\n"
			"wpa_encrypt_type=2\nwpa_passphrase=house pass phrase\nguest_net_enable=1\nguest_net_ssid=kyrbox-guest\n"
			"guest_net_encryption=2\nguest_net_wpa=2\nguest_net_wpa_passphrase=guest phrase\n");
		sb.file("/usr/vexo/etc/pci-wireless.info", "interface=\"wlan0\"\n");
	}

	// The six record logs, the records dealt round them, and the texts of their events.
	void logs()
	{
		sb.file(kEventTextFile, "[11100000]\n11100001=\"User [@1] logged in from [@2] via [@3].\"\n"
					"11100002=\"Backup task [@1] finished.\"\n11100003=\"Share [@1] was created.\"\n");
		std::string body[6];
		for (int i = 0; i < size.records; i++) {
			const uint32_t event = 0x11100001 + static_cast<uint32_t>(i % 3);
			const std::string who = i % 2 ? "admin" : "alice";
			body[i % 6] += Encode({static_cast<uint16_t>(1 + i % 3), 1436000000u + static_cast<uint32_t>(i) * 60, event,
					       "", "SYSTEM", {who, "192.168.1." + std::to_string(10 + i % 200), "HTTP", ""}});
		}
		for (int i = 0; i < 6; i++)
			sb.file(std::string("/var/log/") + kRecordLogs[i] + ".log", Ring(body[i]));
		// The separate syslog server package and the client's settings at their old place.
		sb.file("/etc/vexosyslog.conf", "server=\"192.168.1.5\"\nport=\"514\"\nserver_format=\"ietf\"\n", 0600);
		sb.file("/var/packages/Logwarden/etc/setting.conf", "arch_count=\"0\"\narch_time=\"86400\"\n");
		sb.file("/var/packages/Logwarden/etc/notify.conf", "enable=\"no\"\n");
		sb.file("/var/packages/Logwarden/etc/notify.filter", "");
		sb.file("/usr/local/etc/services.d/logwarden_port",
			"[syslog_server]\ntitle=\"Log Receiving\"\ndesc=\"BSD log receiving of Annalist\"\n"
			"dst.ports=\"514/tcp,udp\"\n[syslog_server_ietf]\ntitle=\"Log Receiving\"\n"
			"desc=\"IETF log receiving of Annalist\"\ndst.ports=\"514/tcp,udp\"\n");
		sb.fake("/usr/vexo/bin/vexopkg");
	}

	void web()
	{
		sb.file("/usr/vexo/etc/php/user-setting.ini",
			"register_globals = Off\nsafe_mode_exec_dir = /tmp\napc.enabled = 1\n"
			"open_basedir = /var/services/web:/tmp:/var/spool/php\n");
		sb.file("/usr/vexo/etc/php/extension.ini",
			"extension = apc.so\nextension = mbstring.so\nextension = gd.so\nextension = mysql.so\n");
		sb.file("/usr/vexo/etc/sites-available/VEXO.QRT.kyrbox.alt_port.conf",
			"Include /usr/vexo/apache/conf/extra/httpd-alt-port-common.conf\nRewriteEngine on\n");
		sb.file("/usr/vexo/etc/sites-enabled-user/blog.conf",
			"<VirtualHost *:80>\nDocumentRoot /var/services/web/blog\nphp_value upload_max_filesize 64M\n"
			"php_flag display_errors on\n</VirtualHost>\n");
		sb.file("/usr/vexo/etc/httpd-vhost.conf-user",
			"ErrorDocument 403 /webdefault/sample.php?status=403\n");
		sb.file("/usr/vexo/etc/httpd-ssl-vhost.conf-user",
			"ErrorDocument 403 /webdefault/sample.php?status=403\n");
	}

	void services()
	{
		sb.file("/usr/vexo/etc/rc.d/S01iptables.sh",
			"#!/bin/sh\nNAT=\"nat\"\nFW=\"fw\"\nPORTFW=\"portfw\"\nstart()\n{\n"
			"\t\tservices=\"$NAT $NATTEST $FW $PORTFW\"\n}\n",
			0755);
		sb.dir("/usr/vexo/etc/services.d");
		// An installed package with the start script of older releases, and the SMS notices.
		sb.file("/usr/local/etc/rc.d/Letterwell.sh", "#!/bin/sh\n/var/packages/Letterwell/scripts/start-stop-status $1\n", 0755);
		sb.dir("/var/packages/Letterwell/scripts");
		sb.file("/usr/vexo/etc/vexosms.conf", "[vexosms]\n\tsms_enable=\"yes\"\n\tserver=\"clickatell\"\n\tuser=\"kyrbox\"\n"
						      "\tpasswd=\"" + cipher("sms secret") + "\"\n",
			0600);
		sb.file("/usr/vexo/etc/services.d/versionbkp_server.sc",
			"[versionbkp]\ntitle=\"Version Backup\"\ndesc=\"Version Backup\"\ndst.ports=\"6280/tcp\"\n"
			"port_forward=\"yes\"\n");
		// The router tool that sets the service's forwarding rule.
		sb.fake("/usr/vexo/sbin/vexoroutertool").reply(0, "OK\n");
	}
};

} // namespace vexo::test::updater
