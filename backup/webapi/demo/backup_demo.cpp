// The backup web API demo: lays a sample backup appliance in a kept root (shares, accounts, a
// shared-folder repository and a local image repository with their tasks and versions, both
// backup logs, the configuration-restore program and fakes of the image tools), then runs a
// scripted sequence of requests through webapi-run there, printing each request and its
// answer. The root stays, so scripts/webapi.sh can go on with it by hand.
//
//   backupapi-demo ROOT
//
// Exit status 0 when every step that must succeed did, 1 otherwise (the steps whose handlers
// are still to come are shown, not judged), 2 for a bad command line.
#include <sys/mount.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <json/reader.h>
#include <json/value.h>

#include "testkit/accounts.hpp"
#include "testkit/run.hpp"
#include "testkit/sandbox.hpp"
#include "testkit/tempdir.hpp"

namespace {

namespace fs = std::filesystem;

using testkit::Sandbox;

int g_failed = 0;

Json::Value parse(const std::string &text)
{
	Json::Value v;
	Json::CharReaderBuilder b;
	std::string errors;
	std::unique_ptr<Json::CharReader> r(b.newCharReader());
	if (!r->parse(text.data(), text.data() + text.size(), &v, &errors))
		return Json::Value();
	return v;
}

enum class Expect { Success, Shown };

// Shows a request and its answer, and counts a step that must succeed and did not.
void show(const std::string &request, const std::string &out, int status, Expect expect)
{
	std::cout << "> " << request << "\n" << out;
	if (!out.empty() && out.back() != '\n')
		std::cout << "\n";
	if (status != 0 || (expect == Expect::Success && !parse(out)["success"].asBool())) {
		std::cout << "  (this step failed)\n";
		++g_failed;
	}
}

// One request through webapi-run; with quiet, its answer is not shown.
std::string call(const std::string &api, const std::string &version, const std::string &method,
		 const std::string &params, Expect expect = Expect::Success, const std::vector<std::string> &options = {},
		 bool quiet = false)
{
	std::vector<std::string> argv = {WEBAPI_RUN, "--plugin", BACKUPAPI_SO};
	argv.insert(argv.end(), options.begin(), options.end());
	argv.insert(argv.end(), {api, version, method, params});
	const auto r = testkit::run_program(argv);
	if (!quiet) {
		std::string request = api + " " + version + " " + method + " " + params;
		for (const std::string &o : options)
			request += " " + o;
		show(request, r.out, r.status, expect);
	}
	return r.out;
}

void title(const std::string &text)
{
	std::cout << "\n== " << text << "\n";
}

// Polls status until it no longer answers running, for at most a minute, and shows that answer
// (a finished task may be gone once its end was reported).
std::string poll(const std::string &api, const std::string &params, const std::string &running)
{
	std::string out;
	for (int i = 0; i < 600; ++i) {
		out = call(api, "1", "status", params, Expect::Shown, {}, true);
		if (out.find(running) == std::string::npos)
			break;
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
	}
	show(api + " 1 status " + params + " (polled)", out, 0, Expect::Success);
	return out;
}

// Shows the data restore's status each time its stage changes, until it has finished (a minute
// at most).
// Polls the restore status until it is finished, showing each new stage; the last status data.
Json::Value follow_restore()
{
	std::string shown;
	Json::Value data;
	for (int i = 0; i < 600; ++i) {
		const std::string out = call("VEXO.Backup.Restore", "1", "status", R"({"restore_id":-1})", Expect::Shown, {}, true);
		data = parse(out)["data"];
		const std::string stage = data["current_stage"].asString() + (data["finish"].asBool() ? " finished" : "");
		if (stage != shown) {
			show("VEXO.Backup.Restore 1 status {\"restore_id\":-1}", out, 0, Expect::Success);
			shown = stage;
		}
		if (data["finish"].asBool())
			break;
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
	}
	return data;
}

// A restore's end as the sequence expects it: its one stage in that status.
void expect_end(const Json::Value &data, const char *status)
{
	if (data["finish"].asBool() && data["entire_stage"][0]["status"].asString() == status)
		return;
	std::cout << "(expected the restore to end " << status << ")\n";
	g_failed++;
}

void lay_accounts(Sandbox &sb)
{
	const std::string lm(32, 'X'), nt = "0123456789ABCDEF0123456789ABCDEF";
	testkit::Accounts()
		.user({.name = "admin", .uid = 1024, .gecos = "System default user", .hash = "$6$a$admin", .lm = lm, .nt = nt})
		.user({.name = "amy", .uid = 1030, .gecos = "Amy", .hash = "$6$b$amy", .lm = lm, .nt = nt})
		.group("root", 0)
		.group("users", 100, "admin,amy")
		.group("administrators", 101, "admin")
		.all_local()
		.lay(sb);
}

void lay_settings(Sandbox &sb)
{
	sb.file("/etc/vexoinfo.conf", "unique=\"box\"\nhttpport=\"5000\"\n");
	// network backup off, its volume given
	sb.file("/var/lib/vexoos/netbkp", "no\n").file("/var/lib/vexoos/service/3", "volume=\"/volume1\"\n");
	sb.file("/etc.defaults/vexoinfo.conf", "maxgroups=\"512\"\nmaxshares=\"50\"\nsupport_share_encryption=\"yes\"\n");
	sb.file("/etc.defaults/VERSION", "majorversion=\"4\"\nminorversion=\"3\"\nbuildnumber=\"1\"\n");
	sb.file("/usr/vexo/vexosdk/texts/enu/events",
		"[12100000]\n12100012=\"user restore failed\"\n12100014=\"group restore failed\"\n"
		"1210000C=\"share restore failed\"\n12100041=\"configuration exported\"\n12100042=\"restored\"\n"
		"12100124=\"ports @1 taken\"\n");
	sb.file("/usr/vexo/etc/smb.conf", "[global]\n\tworkgroup = WORKGROUP\n\tsecurity = user\n");
	sb.file("/etc/resolv.conf", "nameserver 10.0.0.53\n");
	sb.file("/usr/vexo/etc.defaults/nslcd.conf.template", "filter passwd (objectClass=posixAccount)\n");
	for (const char *svc : {"samba", "atalk", "bonjour", "nfsd"})
		sb.file(std::string("/usr/vexo/etc/vexoservice.d/") + svc + ".cfg",
			std::string(R"({"auto_start": "yes", "init_job_map": {"upstart": [")") + svc + R"("]}})");
	sb.file("/usr/vexo/etc/smbinfo.conf", "[global]\n    follow symlinks=yes\n");
	sb.file("/var/lib/vexoos/afp", "enabled=\"yes\"\n");
	sb.file("/var/lib/vexoos/nfs", "read_size=\"32768\"\n");
	sb.file("/etc/idmapd.conf", "[General]\nDomain = box.lan\n");
	sb.dir("/tmp/lock", 01777);
	// volume 1 and the shared folders on it
	sb.file("/run/vexostorage/volumetab", "/dev/md2 /volume1 normal none loc-internal cnr-internal\n");
	sb.kemu("statfs /volume1 type=btrfs\n");
	for (const char *share : {"docs", "photo", "Music"}) {
		sb.dir(std::string("/volume1/") + share);
		const auto r = sb.run({TASK_PROBE, "share", share, std::string("/volume1/") + share, "0", "amy"});
		if (r.status != 0)
			std::cerr << "share " << share << ": " << r.err;
	}
	sb.dir("/volume1/docs/2026").dir("/volume1/docs/#recycle").dir("/volume1/docs/Tax & <receipts>");
	// the configuration-restore program and the other appliances on the network
	sb.symlink(VEXOCONFBKP, "/usr/vexo/bin/vexoconfbkp");
	sb.file("/var/lib/vexoos/hosts", "vault=\"10.0.0.7\"\nAttic=\"10.0.0.9\"\n");
}

// Repository 1 keeps a single version in shared folder "backup" (target "t1", task 1 backing
// up to it now); repository 2 is a local image repository on volume 1 (target "img", task 2)
// with two versions.
void lay_backups(Sandbox &sb)
{
	sb.dir("/var/lib/backup", 0755).dir("/var/lib/backup/task", 0700).dir("/var/lib/backup/repository", 0700);
	sb.file("/var/lib/backup/repository/1.json",
		R"({"id":1,"name":"Shared folder","transfer_type":"local","target_type":"share","options":{"remote_share":"backup"},)"
		R"("targets":{"t1":{"status":1,"owner":"admin","task_name":"Daily docs","host":"box"}}})",
		0600);
	sb.file("/var/lib/backup/repository/2.json",
		R"({"id":2,"name":"Image","transfer_type":"image_local","target_type":"image","options":{"remote_volume":"volume1"},)"
		R"("targets":{"img":{"status":1,"owner":"admin","task_name":"Weekly image","host":"box"}}})",
		0600);
	sb.file("/var/lib/backup/task/1.json",
		R"({"id":1,"name":"Daily docs","repo_id":1,"target_id":"t1","options":{},"folders":["/docs","/photo"]})", 0600);
	sb.file("/var/lib/backup/task/2.json",
		R"({"id":2,"name":"Weekly image","repo_id":2,"target_id":"img","options":{},"multi_version":true,)"
		R"("folders":["/docs","/Music"]})",
		0600);
	const long now = static_cast<long>(std::time(nullptr));
	for (const char *d : {"docs", "photo", "@app", "@tmp"})
		sb.dir(std::string("/var/lib/backup/destination/1/t1/") + d);
	sb.file("/var/lib/backup/version/2/img.json",
		R"({"versions":[{"id":"v1","status":2,"time":)" + std::to_string(now - 7 * 86400) +
			R"(,"shares":["docs"]},{"id":"v2","status":2,"time":)" + std::to_string(now - 86400) +
			R"(,"shares":["docs","Music"]}]})",
		0600);
	// the local image tool hands out the version's configuration archive (laid once made)
	// and restores files a moment long (until cancelled, once /tmp/slow_restore is there)
	sb.file("/usr/vexo/bin/vexoimgbkp",
		"#!/bin/sh\nout=; prev=\nfor a in \"$@\"; do [ \"$prev\" = --config-path ] && out=$a; prev=$a; done\n"
		"if [ -n \"$out\" ]; then cat /.testkit/image_tools/archive > \"$out\"; exit 0; fi\n"
		"if [ \"$1\" = -r ]; then : > /tmp/restoring_files; sleep 1\n"
		"  while [ -e /tmp/slow_restore ]; do sleep 0.2; done; fi\nexit 0\n",
		0755);
	// the backup engine stops running backups before a restore
	sb.file("/usr/vexo/bin/vexobackup", "#!/bin/sh\nexit 0\n", 0755);
	// both logs, as the log library exports them
	sb.file("/var/lib/vexoos/log/5.log", "1\t1\t2026/12/14 01:00:00\tbox\tadmin\tBackup task [Daily docs] started.\n"
					     "1\t2\t2026/12/14 01:20:00\tbox\tadmin\tBackup task [Daily docs] finished.\n"
					     "3\t3\t2026/12/15 01:05:00\tbox\tadmin\tBackup task [Weekly image] failed.\n");
	sb.file("/var/lib/vexoos/log/7.log", "1\t1\t2026/12/15 03:00:00\tbox\trsync\tNetwork backup from [vault] finished.\n");
}

// Volume 1 mounted, as the shares' export asks, with the shares' folders.
void mount_volume()
{
	fs::create_directories("/volume1");
	if (::mount("tmpfs", "/volume1", "tmpfs", 0, "mode=0755") != 0)
		std::cout << "(volume 1 could not be mounted)\n";
	for (const char *d : {"docs/2026", "docs/#recycle", "docs/Tax & <receipts>", "photo", "Music"})
		fs::create_directories(std::string("/volume1/") + d);
}

void receiving_services()
{
	title("Receiving services");
	call("VEXO.Backup.Service.NetworkBackup", "1", "get", "{}");
	call("VEXO.Backup.Service.NetworkBackup", "1", "set", R"({"enable":true})");
	call("VEXO.Backup.Service.NetworkBackup", "1", "get", "{}");
}

void backup_tasks()
{
	title("Backup tasks, one of them backing up");
	const long now = static_cast<long>(std::time(nullptr));
	for (const char *d : {"/var/lib/backup/job", "/var/lib/backup/progress", "/var/lib/backup/last_result",
			      "/.testkit/image_tools"})
		fs::create_directories(d);
	testkit::write_file("/var/lib/backup/job/1.json", R"({"status":2})", 0600);
	testkit::write_file("/var/lib/backup/progress/1.json",
			    R"({"start_time":")" + std::to_string(now - 120) +
				    R"(","modified_size":"4000","processed_size":"1000","transmitted_size":"900","stage":"backup"})",
			    0600);
	call("VEXO.Backup.Task", "1", "list", R"({"additional":["progress","last_bkp_result"]})");
	// the backup ends
	fs::remove("/var/lib/backup/job/1.json");
	fs::remove("/var/lib/backup/progress/1.json");
	testkit::write_file("/var/lib/backup/last_result/1.json",
			    R"({"result":"done","start_time":")" + std::to_string(now - 120) + R"(","end_time":")" +
				    std::to_string(now) + "\"}",
			    0600);
	call("VEXO.Backup.Task", "1", "list", R"({"additional":["last_bkp_result"]})");
}

void sources_and_servers()
{
	title("Backup sources and servers");
	call("VEXO.Backup.Source.Folder", "1", "list", R"({"node":"fm_root"})");
	call("VEXO.Backup.Source.Folder", "1", "list", R"({"node":"/docs"})", Expect::Success, {"--user", "amy"});
	call("VEXO.Backup.Server", "1", "list", "{}");
}

// A configuration backup started, followed and downloaded; the archive it gave.
std::string config_backup()
{
	title("Configuration backup: start, status, download");
	const std::string bkp = parse(call("VEXO.Backup.Config.Backup", "1", "start", "{}"))["data"]["task_id"].asString();
	poll("VEXO.Backup.Config.Backup", R"({"task_id":")" + bkp + "\"}", "\"finish\":false");
	const auto dl = testkit::run_program({WEBAPI_RUN, "--plugin", BACKUPAPI_SO, "VEXO.Backup.Config.Backup", "1",
					      "download", R"({"task_id":")" + bkp + "\"}"});
	const std::size_t body = dl.out.find("\n\n");
	const std::string archive = body == std::string::npos ? "" : dl.out.substr(body + 2);
	std::cout << "> VEXO.Backup.Config.Backup 1 download {\"task_id\":\"" << bkp << "\"}\n"
		  << (body == std::string::npos ? dl.out : dl.out.substr(0, body + 1)) << "(" << archive.size()
		  << " bytes of archive)\n";
	if (archive.empty())
		++g_failed;
	testkit::write_file("/tmp/config.qcf", archive, 0600);
	std::cout << "$ tar -tzf /tmp/config.qcf\n" << testkit::run_program({"tar", "-tzf", "/tmp/config.qcf"}).out;
	return archive;
}

void config_restore()
{
	title("Configuration restore: upload, list, start, status");
	const std::string qcf = parse(call("VEXO.Backup.Config.Restore", "1", "upload", "{}", Expect::Success,
					   {"--upload", "qcf_file_tmp=/tmp/config.qcf"}))["data"]["qcf_id"]
					.asString();
	call("VEXO.Backup.Config.Restore", "1", "list", R"({"qcf_id":")" + qcf + "\"}");
	call("VEXO.Backup.Config.Restore", "1", "start", R"({"qcf_id":")" + qcf + R"(","category_or_service_ids":["ftp","snmp"]})",
	     Expect::Success, {"--user", "admin"});
	// the restore's child names itself in the task a moment after the answer
	const std::string record = "/var/lib/kyrtask/@administrators/" + qcf + ".json";
	for (int i = 0; i < 100 && testkit::exists(record) && parse(testkit::read_file(record))["create_pid"].asInt() <= 0; ++i)
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	poll("VEXO.Backup.Config.Restore", R"({"task_id":")" + qcf + "\"}", "\"finish\":false");
}

void backup_contents(const std::string &archive)
{
	title("What a backup holds");
	// the versions keep this configuration archive
	testkit::write_file("/var/lib/backup/destination/1/t1/@app/2026-12-15.qcf", archive, 0600);
	testkit::write_file("/.testkit/image_tools/archive", archive, 0600);
	call("VEXO.Backup.Target.Folder", "1", "list", R"({"task_id":1,"node":""})");
	call("VEXO.Backup.Version", "2", "list", R"({"task_id":2,"offset":0,"limit":10})");
	call("VEXO.Backup.Share.Restore", "1", "list", R"({"task_id":1,"version_id":"2026-12-15.qcf"})");
	call("VEXO.Backup.Share.Restore", "1", "list", R"({"task_id":2,"version_id":"v2"})");
}

void image_restore()
{
	title("Image data restore, stage by stage, and one cancelled");
	// the share restore list of version 2 leaves a configuration restore task, which one restore
	// uses up
	const auto restore_request = [] {
		const std::string qcf = parse(call("VEXO.Backup.Share.Restore", "1", "list",
						   R"({"task_id":2,"version_id":"v2"})", Expect::Success, {}, true))["data"]["qcf_id"]
						.asString();
		return R"({"task_id":2,"version_id":"v2","qcf_id":")" + qcf +
		       R"(","share_list":["/docs"],"app_list":[],"config_list":[],"option":{"conflict":"overwrite"}})";
	};
	call("VEXO.Backup.Restore", "2", "restore", restore_request());
	expect_end(follow_restore(), "done");

	// the next one's file restore runs until the restore is cancelled
	::unlink("/tmp/restoring_files");
	testkit::write_file("/tmp/slow_restore", "");
	call("VEXO.Backup.Restore", "2", "restore", restore_request());
	for (int i = 0; i < 100 && !testkit::exists("/tmp/restoring_files"); ++i)
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	call("VEXO.Backup.Restore", "1", "status", R"({"restore_id":-1})");
	call("VEXO.Backup.Restore", "1", "cancel", "{}");
	// the file tool runs to its end; the restore stops there, before its next step
	::unlink("/tmp/slow_restore");
	expect_end(follow_restore(), "canceled");
}

void backup_logs()
{
	title("Backup logs");
	call("VEXO.Backup.Log", "1", "list", R"({"offset":0,"limit":10})");
}

// Inside the root: one process namespace for the whole sequence, so the work that a request
// leaves to a forked child goes on after its answer.
int sequence()
{
	mount_volume();
	receiving_services();
	backup_tasks();
	sources_and_servers();
	const std::string archive = config_backup();
	config_restore();
	backup_contents(archive);
	image_restore();
	backup_logs();

	if (g_failed)
		std::cout << g_failed << " step(s) failed\n";
	return g_failed ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc == 2 && std::string(argv[1]) == "--inside")
		return sequence();
	if (argc != 2) {
		std::cerr << "usage: backupapi-demo ROOT\n";
		return 2;
	}
	std::error_code ec;
	fs::remove_all(argv[1], ec);
	Sandbox sb(argv[1]);
	lay_accounts(sb);
	lay_settings(sb);
	lay_backups(sb);
	const std::string self = fs::canonical("/proc/self/exe").string();
	const auto r = sb.run({self, "--inside"});
	std::cout << r.out << r.err;
	if (std::getenv("BACKUPAPI_DEMO_LOG"))
		for (const std::string &line : sb.syslog())
			std::cout << "log: " << line << "\n";
	std::cout << "\nThe appliance stays in " << sb.root()
		  << "; scripts/webapi.sh API VERSION METHOD [JSON] goes on with it.\n";
	return r.status;
}
