// A data restore in an appliance root, through webapi-run: the engine's command line per
// repository kind, the stages of an image restore with the tools' command lines, the file list,
// the events and notifications, status between the steps, cancel, and the bad-parameter fixture
// on the three rows. A restore's worker lives only as long as the run that started it, so each
// scenario is one shell script inside the root; fake tools can hold the worker at a step until
// the script releases them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <json/value.h>

#include "handler_fixture.hpp"
#include "testkit/sandbox.hpp"

namespace vexo::test::backupapi {

namespace {

using testkit::FakeCall;
using testkit::Sandbox;

const char kProgress[] = "/var/lib/backup/restore_progress.json";

// The shell functions of a scenario:
//   REQ method version params   one request, its answer line on standard output
//   wait_for file               until the file exists
//   worker_gone                 until the registered worker's process has ended
//   ended                       until the restore record carries its end mark
// None has a deadline of its own: a scenario that never gets there ends at the test's time-out.
const std::string kPrelude = std::string("REQ() { ") + WEBAPI_RUN + " --plugin " + BACKUPAPI_SO +
			     " --user admin --lang enu VEXO.Backup.Restore \"$2\" \"$1\" \"$3\"; }\n"
			     "wait_for() { while [ ! -e \"$1\" ]; do sleep 0.02; done; }\n"
			     "worker_gone() { pid=$(sed -n 's/.*\"pid\" *: *\\([0-9][0-9]*\\).*/\\1/p' "
			     "/var/lib/kyrtask/@system/backup.json 2>/dev/null | head -n 1); "
			     "while [ -n \"$pid\" ] && kill -0 \"$pid\" 2>/dev/null; do sleep 0.02; done; }\n"
			     "events() { /usr/bin/python3 -c 'import socket\n"
			     "s=socket.socket(socket.AF_UNIX,socket.SOCK_STREAM);s.bind(\"/var/run/syslog\");s.listen(8)\n"
			     "open(\"/tmp/events_ready\",\"w\").close()\n"
			     "while True:\n c,_=s.accept();d=b\"\"\n while True:\n  b=c.recv(65536)\n  if not b: break\n  d+=b\n"
			     " c.close();f=open(\"/tmp/events\",\"ab\");f.write(d+b\"\\n\");f.close()' & wait_for /tmp/events_ready; }\n"
			     "ended() { while ! grep -q '\"end\" *: *true' /var/lib/backup/restore_progress.json "
			     "2>/dev/null; do sleep 0.02; done; }\n";

std::string scenario(Sandbox &sb, const std::string &script)
{
	const auto r = sb.run({"/bin/sh", "-c", kPrelude + script});
	EXPECT_EQ(r.status, 0) << r.err;
	return r.out;
}

// A fake step that says it is reached ("/tmp/at_<name>") and waits for "/tmp/go_<name>".
std::string hold(const std::string &name)
{
	return ": > /tmp/at_" + name + "; while [ ! -e /tmp/go_" + name + " ]; do sleep 0.02; done\n";
}

std::vector<std::string> args(const FakeCall &call)
{
	return std::vector<std::string>(call.argv.begin() + 1, call.argv.end());
}

std::vector<std::string> lines(const std::string &out)
{
	std::vector<std::string> v;
	for (std::size_t at = 0; at < out.size();) {
		const std::size_t end = out.find('\n', at);
		v.push_back(out.substr(at, end - at));
		at = end == std::string::npos ? out.size() : end + 1;
	}
	return v;
}

Json::Value record(Sandbox &sb, const char *path = kProgress)
{
	return sb.exists(path) ? parse_json(sb.read(path)) : Json::Value();
}

std::string notifications(Sandbox &sb)
{
	return sb.exists("/var/lib/vexoos/notifications") ? sb.read("/var/lib/vexoos/notifications") : "";
}

// A system event the scenario's listener received (see events() above).
bool event_has(Sandbox &sb, const std::string &text)
{
	return sb.exists("/tmp/events") && sb.read("/tmp/events").find(text) != std::string::npos;
}

bool syslog_has(Sandbox &sb, const std::string &text)
{
	const auto log = sb.syslog();
	return std::any_of(log.begin(), log.end(), [&](const std::string &l) { return l.find(text) != std::string::npos; });
}

const char kEvents[] = "[12400000]\n"
		       "12400017=\"E12400017 @1|@2|@3|@4\"\n12400018=\"E12400018 @1|@2\"\n"
		       "1240000F=\"E1240000F\"\n1240000E=\"E1240000E\"\n12400008=\"E12400008 @1\"\n"
		       "[12900000]\n"
		       "12900058=\"E12900058 @1|@2|@3|@4\"\n12900059=\"E12900059 @1|@2|@3\"\n"
		       "12900028=\"E12900028\"\n12900014=\"E12900014\"\n12900024=\"E12900024 @1\"\n";

// Repositories: 1 local image (volume1, task 5 "five"), 2 remote image (task 6 "six"), 3 local
// engine (task 7), 4 rsync, 6 a cloud add-on; each target holds version v1 with a layout-2
// application folder. Share "photo" lives in /volume1/photo. The configuration restore task
// "confbkp_rst_1" is ready and its program succeeds.
void lay(Sandbox &sb)
{
	sb.env("TZ", "UTC");
	sb.dir("/var/lib/backup", 0755).dir("/var/lib/backup/task", 0700).dir("/var/lib/backup/repository", 0700);
	sb.dir("/var/lib/vexoos", 0755).dir("/volume1/@tmp", 0777).dir("/tmp/@apptmp", 0700);
	// volume1, mounted with room for temporary data
	sb.proc_file("/proc/mounts", "/dev/md2 /volume1 ext4 rw 0 0\n");
	sb.file("/run/vexostorage/volumetab", "/dev/md2 /volume1 normal none loc-internal cnr-internal\n");
	sb.kemu("statfs /volume1 bsize=1 blocks=1073741825 bavail=1073741824\n");
	struct Repo {
		int id;
		const char *transfer, *target, *options, *targetId;
	};
	const Repo repos[] = {{1, "image_local", "image", R"({"remote_volume":"/volume1"})", "t1"},
			      {2, "image_remote", "image", R"({"remote_volume":"/volume2","remote_addr":"10.0.0.9"})", "t2"},
			      {3, "local", "single", R"({"remote_volume":"/volume1"})", "t3"},
			      {4, "rsync", "single", R"({"remote_host":"10.0.0.7"})", "t4"},
			      {6, "aws_s3", "cloud", R"({"bucket":"b"})", "t6"}};
	for (const Repo &r : repos) {
		const std::string id = std::to_string(r.id);
		sb.file("/var/lib/backup/repository/" + id + ".json",
			std::string("{\"id\":") + id + ",\"name\":\"R" + id + "\",\"transfer_type\":\"" + r.transfer +
				"\",\"target_type\":\"" + r.target + "\",\"options\":" + r.options + ",\"targets\":{\"" +
				r.targetId + "\":{\"status\":1}}}",
			0600);
		sb.file("/var/lib/backup/version/" + id + "/" + r.targetId + ".json",
			R"({"versions":[{"id":"v1","status":2,"time":1000,
"folders":{"/@app/.":[{"name":"@Application","is_dir":true},{"name":"@blog","is_dir":true}]}}]})",
			0600);
	}
	sb.file("/var/lib/backup/task/5.json", R"({"id":5,"name":"five","repo_id":1,"target_id":"t1","options":{}})", 0600);
	sb.file("/var/lib/backup/task/6.json", R"({"id":6,"name":"six","repo_id":2,"target_id":"t2","options":{}})", 0600);
	sb.file("/var/lib/backup/task/7.json", R"({"id":7,"name":"seven","repo_id":3,"target_id":"t3","options":{}})",
		0600);
	sb.file("/var/lib/backup/app_install.lock", "", 0600);
	sb.file("/var/lib/backup/addons.json", R"({"aws_s3":"/usr/vexo/bin/cloudbkp"})", 0600);
	sb.file("/usr/vexo/vexosdk/texts/enu/events", kEvents);
	sb.run({TASK_PROBE, "share", "photo", "/volume1/photo", "0"});
	sb.dir("/tmp/qcf1", 0700);
	sb.file("/var/lib/kyrtask/@administrators/confbkp_rst_1.json",
		R"({"properties":{"untar_folder":"/tmp/qcf1","version":"confbkp_v4"},"create_pid":-1,"finished":false})",
		0600);
	sb.fake("/usr/vexo/bin/vexobackup").reply(0);
	sb.fake("/usr/vexo/bin/vexoconfbkp").reply(0);
	for (const char *tool : {"vexolocalbkp", "vexonetbkp", "cloudbkp", "img_backup", "vexoimgbkp", "vexobkpmv"})
		sb.fake(std::string("/usr/vexo/bin/") + tool).reply(0);
}

// The worker's registration: {"pid", "task_id", "rcvrtype", "restore_from_other"}.
Json::Value worker(Sandbox &sb)
{
	return record(sb, "/var/lib/kyrtask/@system/backup.json")["properties"];
}

std::string started(int pid)
{
	return "{\"data\":{\"restore_id\":" + std::to_string(pid) + "},\"success\":true}";
}

const std::string kOption = R"({"language":"enu","loginUser":"admin"})";

TEST(Restore, EngineCommandLinePerRepositoryKind)
{
	const struct {
		const char *params;
		const char *program;
		std::vector<std::string> args;
	} cases[] = {
		{R"({"task_id":7,"version_id":"v1"})", "vexolocalbkp", {"--restore", "--task_id", "7", "--option", kOption}},
		{R"({"repo_id":4,"target_id":"t4","qcf_id":"q1","config_list":["user"],"share_list":["/photo","x;id|y&"],"app_list":[],"option":{"conflict":"skip"}})",
		 "vexonetbkp",
		 {"--restore", "--repository", R"({"remote_host":"10.0.0.7"})", "--task", "{}", "--target_id", "t4",
		  "--config_id", "q1", "--share_list", R"(["/photo","x;id|y&"])", "--config_list", R"(["user"])",
		  "--option", R"({"conflict":"skip","language":"enu","loginUser":"admin"})"}},
		{R"x({"repo_id":6,"target_id":"t6","app_list":["$(touch /tmp/p)"]})x", "cloudbkp",
		 {"--restore", "--repository", R"({"bucket":"b"})", "--task", "{}", "--target_id", "t6", "--app_list",
		  R"x(["$(touch /tmp/p)"])x", "--option", kOption}},
	};
	for (const auto &c : cases) {
		Sandbox sb;
		lay(sb);
		const auto out = lines(scenario(sb, std::string("REQ restore 2 '") + c.params + "'\nwait_for /.testkit/fake/usr/vexo/bin/" +
								 c.program + "/calls\nsleep 0.1\n"));
		const auto calls = sb.fake(std::string("/usr/vexo/bin/") + c.program).calls();
		ASSERT_EQ(calls.size(), 1u) << c.params;
		EXPECT_EQ(calls[0].argv[0], std::string("/usr/vexo/bin/") + c.program);
		EXPECT_EQ(args(calls[0]), c.args) << c.params;
		const Json::Value w = worker(sb);
		ASSERT_FALSE(out.empty());
		EXPECT_EQ(out[0], started(w["pid"].asInt())) << c.params;
		EXPECT_EQ(w["rcvrtype"], "imgbkp");
		const bool other = std::string(c.params).find("task_id") == std::string::npos;
		EXPECT_EQ(w["task_id"], other ? -1 : 7);
		EXPECT_EQ(w["restore_from_other"], other);
		EXPECT_EQ(args(sb.fake("/usr/vexo/bin/vexobackup").calls().at(0)), std::vector<std::string>{"--cancel-backup"});
		EXPECT_FALSE(sb.exists("/tmp/p"));
	}
}

TEST(Restore, RefusalsBeforeTheWorker)
{
	Sandbox sb;
	lay(sb);
	sb.fake("/usr/vexo/bin/vexolocalbkp").script(hold("engine") + "exit 0\n");
	// a second start while the engine runs
	const auto out = lines(scenario(sb, "REQ restore 2 '{\"task_id\":7}'\nwait_for /tmp/at_engine\n"
					    "REQ restore 2 '{\"task_id\":7}'\n: > /tmp/go_engine\n"));
	ASSERT_EQ(out.size(), 2u);
	EXPECT_EQ(out[1] + "\n", error_line(4435));
	EXPECT_EQ(sb.fake("/usr/vexo/bin/vexolocalbkp").calls().size(), 1u);

	Sandbox other;
	lay(other);
	other.fake("/usr/vexo/bin/vexobackup").reply(1);
	EXPECT_EQ(request_line(other, "VEXO.Backup.Restore", 2, "restore", R"({"task_id":7})"), error_line(4401));
	EXPECT_TRUE(other.fake("/usr/vexo/bin/vexolocalbkp").calls().empty());
	// no add-on program for the cloud kind: the worker starts nothing
	other.fake("/usr/vexo/bin/vexobackup").reply(0);
	other.file("/var/lib/backup/addons.json", "{}", 0600);
	scenario(other, "REQ restore 2 '{\"repo_id\":6,\"target_id\":\"t6\"}'\nworker_gone\n");
	EXPECT_TRUE(other.fake("/usr/vexo/bin/cloudbkp").calls().empty());
	EXPECT_TRUE(syslog_has(other, "Failed to get binary path. [aws_s3]"));
	// the application install lock held elsewhere; the ended worker's registration goes first,
	// since each run's process numbers start again and its pid may name a process of this one
	const auto held = lines(scenario(other, "rm /var/lib/kyrtask/@system/backup.json\n"
						"( flock 9; : > /tmp/held; wait_for /tmp/release ) 9>/var/lib/backup/app_install.lock &\n"
						"wait_for /tmp/held\nREQ restore 2 '{\"task_id\":7,\"app_list\":[\"A\"]}'\n"
						": > /tmp/release; wait\n"));
	ASSERT_EQ(held.size(), 1u);
	EXPECT_EQ(held[0] + "\n", error_line(4496));
}

// Engine restores, image restores and configuration restore starts asked for at the same moment
// are one restore: exactly one goes on, the others are refused as busy while it runs, and the
// marker names its worker. A restore that took the lock but has not marked itself yet counts as
// running. Once the restore ended the next one goes on.
TEST(Restore, ConcurrentRequestsRunOneRestore)
{
	Sandbox sb;
	lay(sb);
	for (const char *program : {"/usr/vexo/bin/vexolocalbkp", "/usr/vexo/bin/vexoconfbkp"})
		sb.fake(program).script("echo run >> /tmp/runs\n" + hold("run") + "exit 0\n");
	const std::string engine = R"('{"task_id":7}')",
			  image = R"('{"task_id":5,"version_id":"v1","qcf_id":"confbkp_rst_1","config_list":["user"]}')",
			  config = R"('{"qcf_id":"confbkp_rst_1","category_or_service_ids":["ftp"]}')";
	const std::string requests[] = {"REQ restore 2 " + engine, "REQ restore 2 " + image, "CONF start 1 " + config,
					"REQ restore 2 " + engine, "REQ restore 2 " + image, "CONF start 1 " + config,
					"REQ restore 2 " + engine, "REQ restore 2 " + image};
	std::string script = std::string("CONF() { ") + WEBAPI_RUN + " --plugin " + BACKUPAPI_SO +
			     " --user admin --lang enu VEXO.Backup.Config.Restore \"$2\" \"$1\" \"$3\"; }\n";
	for (std::size_t i = 0; i < std::size(requests); ++i)
		script += requests[i] + " > /tmp/answer_" + std::to_string(i) + " &\n";
	script += "wait\nfor a in /tmp/answer_*; do cat $a; done\nwait_for /tmp/at_run\n"
		  // while it runs: refused, also for a request that comes alone
		  "REQ restore 2 " + engine + "\nCONF start 1 " + config + "\n"
		  "pid=$(sed -n 's/.*\"pid\" *: *\\([0-9][0-9]*\\).*/\\1/p' /var/lib/kyrtask/@system/backup.json)\n"
		  "kill -0 \"$pid\" && echo \"$pid\"\n"
		  ": > /tmp/go_run\n"
		  "until flock -n /tmp/lock/lock_confbkp_restore true; do sleep 0.02; done\n"
		  // what the restore ran, before the last one below runs its own program
		  "cp /tmp/runs /tmp/runs_first\n"
		  // the lock taken by a restore that has not marked itself yet
		  "( flock 9; : > /tmp/held; wait_for /tmp/release ) 9>/tmp/lock/lock_confbkp_restore &\n"
		  "wait_for /tmp/held\nREQ restore 2 " + engine + "\nCONF start 1 " + config + "\n: > /tmp/release; wait\n"
		  // ended: the next one goes on, once the ended worker's process is gone
		  "until out=$(REQ restore 2 " + engine + "); [ \"${out#*4435}\" = \"$out\" ]; do sleep 0.02; done\n"
		  "echo \"$out\"\n";
	const auto out = lines(scenario(sb, script));
	ASSERT_EQ(out.size(), std::size(requests) + 6);
	const std::string busy = error_line(4435), configBusy = error_line(4409);
	int went = 0;
	std::string worker;
	for (std::size_t i = 0; i < std::size(requests); ++i) {
		const bool isConfig = requests[i].rfind("CONF", 0) == 0;
		const bool goes = isConfig ? out[i] == R"({"data":{"task_id":"confbkp_rst_1"},"success":true})"
					   : out[i].find("\"restore_id\":") != std::string::npos;
		if (!goes) {
			EXPECT_EQ(out[i] + "\n", isConfig ? configBusy : busy) << requests[i];
			continue;
		}
		++went;
		// a data restore answers its worker; a configuration restore's child is its task's creator
		const char *const task = "/var/lib/kyrtask/@administrators/confbkp_rst_1.json";
		worker = std::to_string(isConfig ? record(sb, task)["create_pid"].asInt()
						 : parse_json(out[i])["data"]["restore_id"].asInt());
	}
	EXPECT_EQ(went, 1);
	const std::size_t at = std::size(requests);
	EXPECT_EQ(out[at] + "\n", busy);
	EXPECT_EQ(out[at + 1] + "\n", configBusy);
	// one program ran, and the marker names the running worker
	EXPECT_EQ(sb.read("/tmp/runs_first"), "run\n");
	EXPECT_EQ(out[at + 2], worker);
	EXPECT_EQ(out[at + 3] + "\n", busy);
	EXPECT_EQ(out[at + 4] + "\n", configBusy);
	EXPECT_NE(out[at + 5].find("\"restore_id\":"), std::string::npos) << out[at + 5];
}

// A version error before the fork leaves the install lock free for the next restore.
TEST(Restore, AnswersBeforeTheForkReleaseTheInstallLock)
{
	Sandbox sb;
	lay(sb);
	EXPECT_EQ(request_line(sb, "VEXO.Backup.Restore", 2, "restore",
			       R"({"task_id":5,"version_id":"nope","qcf_id":"confbkp_rst_1","app_list":["Lumarium"]})"),
		  error_line(4401));
	const std::string journal = sb.read("/var/lib/backup/journal");
	const auto lock = journal.find("VEXOAppBkpInstallExLock"), unlock = journal.find("VEXOAppBkpInstallExUnLock");
	ASSERT_NE(lock, std::string::npos);
	EXPECT_NE(unlock, std::string::npos);
	EXPECT_GT(unlock, lock);
	sb.file("/run/vexostorage/space_build", "pool1");
	EXPECT_EQ(request_line(sb, "VEXO.Backup.Restore", 2, "restore", R"({"task_id":5,"version_id":"v1"})"),
		  error_line(4431));
}

// The local image restore of one share and one application, held at each step for a status.
TEST(Restore, LocalImageStagesToolsAndNotifications)
{
	Sandbox sb;
	lay(sb);
	sb.fake("/usr/vexo/bin/vexoconfbkp").script(hold("conf") + "exit 0\n");
	sb.fake("/usr/vexo/bin/vexoimgbkp")
		.script("if [ \"$1\" = --restore-app ]; then for a; do last=$a; done; mkdir -p \"$last/@Application/Lumarium\"; "
			"exit 0; fi\ncp \"$8\" /tmp/list_seen\n" +
			hold("files") + "exit 0\n");
	const std::string script =
		"events\ntouch /var/lib/backup/app_hold\n"
		"REQ restore 2 '{\"task_id\":5,\"version_id\":\"v1\",\"qcf_id\":\"confbkp_rst_1\",\"share_list\":[\"/photo\"],"
		"\"app_list\":[\"Lumarium\"],\"option\":{\"conflict\":\"overwrite\"}}'\n"
		"wait_for /tmp/at_conf\nREQ status 1 '{}'\n: > /tmp/go_conf\n"
		"wait_for /tmp/at_files\nREQ status 1 '{}'\n: > /tmp/go_files\n"
		"wait_for /var/lib/backup/app_hold.reached\nREQ status 1 '{}'\nrm /var/lib/backup/app_hold\n"
		"ended\nsleep 0.1\nREQ status 1 '{}'\nls /tmp | grep -c restore_file_ || true\n";
	const auto out = lines(scenario(sb, script));
	ASSERT_EQ(out.size(), 6u);
	const int pid = worker(sb)["pid"].asInt();
	EXPECT_EQ(out[0], started(pid));
	const Json::Value atConf = parse_json(out[1])["data"], atFiles = parse_json(out[2])["data"],
			  atApps = parse_json(out[3])["data"], last = parse_json(out[4])["data"];
	// stage 9 without a configuration list shows the shared folders' stage
	EXPECT_EQ(atConf["current_stage"], "shared_folder");
	EXPECT_EQ(atConf["finish"], false);
	EXPECT_EQ(atConf["restore_id"], pid);
	EXPECT_EQ(atFiles["current_stage"], "shared_folder");
	EXPECT_EQ(atFiles["entire_stage"][0]["stage"], "shared_folder");
	EXPECT_EQ(atFiles["entire_stage"][0]["status"], "restoring");
	EXPECT_EQ(atFiles["entire_stage"][1]["status"], "waiting");
	EXPECT_EQ(atApps["current_stage"], "app");
	EXPECT_EQ(atApps["entire_stage"][1]["status"], "restoring");
	EXPECT_EQ(atApps["entire_stage"][1]["total_size"], 1);
	EXPECT_EQ(last["current_stage"], "finish");
	EXPECT_EQ(last["finish"], true);
	EXPECT_EQ(last["entire_stage"][0]["status"], "done");
	EXPECT_EQ(last["entire_stage"][1]["status"], "done");
	EXPECT_EQ(out[5], "0"); // the file list is gone
	EXPECT_EQ(sb.read("/tmp/list_seen"), "{\"restore_obj\":[{\"dest\":\"/volume1/photo\",\"source\":\"/photo\"}]}\n");

	const auto tools = sb.fake("/usr/vexo/bin/vexoimgbkp").calls();
	ASSERT_EQ(tools.size(), 2u);
	const auto files = args(tools[0]);
	ASSERT_EQ(files.size(), 9u);
	EXPECT_EQ(std::vector<std::string>(files.begin(), files.begin() + 7),
		  (std::vector<std::string>{"-r", "/volume1/@img_bkp_repo", "-t", "t1", "-v", "v1", "-j"}));
	EXPECT_EQ(files[7].rfind("/tmp/restore_file_", 0), 0u);
	EXPECT_EQ(files[8], "--overwrite");
	const auto app = args(tools[1]);
	ASSERT_EQ(app.size(), 12u);
	EXPECT_EQ(std::vector<std::string>(app.begin(), app.begin() + 8),
		  (std::vector<std::string>{"--restore-app", "--overwrite", "--repo-volume", "/volume1", "-t", "t1", "-v",
					    "v1"}));
	EXPECT_EQ(app[8], "-j");
	EXPECT_EQ(app[10], "--app-path");
	EXPECT_EQ(app[11], "/tmp/@apptmp/");
	EXPECT_FALSE(sb.exists("/tmp/@apptmp")); // removed with the restored folder
	EXPECT_EQ(sb.read("/var/lib/backup/restored_apps"), "2\tLumarium\n");
	// the configuration restore ran fast with nothing selected
	const auto conf = sb.fake("/usr/vexo/bin/vexoconfbkp").calls();
	ASSERT_EQ(conf.size(), 1u);
	EXPECT_EQ(conf[0].argv.at(2), "--filepath=/tmp/qcf1");

	const Json::Value r = record(sb);
	EXPECT_EQ(r["result"], 1);
	EXPECT_EQ(r["stage"], 12);
	EXPECT_EQ(r["end"], true);
	EXPECT_EQ(r["task_id"], 5);
	EXPECT_EQ(notifications(sb), "LocalRecoverFinishedMultiVersion\t%HOSTNAME%=vexo\t%RCVR_SRC%=five\n");
	EXPECT_TRUE(event_has(sb, "E12400017 1970-01-01 00:16:40|five|Restored folders: [photo]| "));
	EXPECT_TRUE(event_has(sb, "E1240000E"));
	const std::string journal = sb.read("/var/lib/backup/journal");
	EXPECT_NE(journal.find("VEXOAppBkpInstallExUnLock"), std::string::npos);
	EXPECT_NE(journal.find("RestoreProgress::setEnd"), std::string::npos);
}

// With configuration items the configuration stage shows the restore task's own progress.
TEST(Restore, ConfigurationStageShowsItsTask)
{
	Sandbox sb;
	lay(sb);
	sb.fake("/usr/vexo/bin/vexoconfbkp").script(hold("conf") + "exit 0\n");
	const auto out = lines(scenario(sb, "REQ restore 2 '{\"task_id\":5,\"version_id\":\"v1\",\"qcf_id\":\"confbkp_rst_1\","
					    "\"config_list\":[\"user\",7]}'\nwait_for /tmp/at_conf\nREQ status 1 '{}'\n"
					    ": > /tmp/go_conf\nended\nsleep 0.1\nREQ status 1 '{}'\n"));
	ASSERT_EQ(out.size(), 3u);
	const Json::Value during = parse_json(out[1])["data"];
	EXPECT_EQ(during["current_stage"], "system_config");
	const Json::Value entry = during["entire_stage"][0];
	EXPECT_EQ(entry["stage"], "system_config");
	EXPECT_EQ(entry["status"], "restoring");
	EXPECT_TRUE(entry["percentage"].isInt());
	EXPECT_TRUE(entry["current_object_id"].isString());
	EXPECT_EQ(during["entire_stage"].size(), 1u);
	EXPECT_EQ(parse_json(out[2])["data"]["entire_stage"][0]["status"], "done");
	const auto conf = sb.fake("/usr/vexo/bin/vexoconfbkp").calls();
	ASSERT_EQ(conf.size(), 1u);
	EXPECT_EQ(conf[0].argv.at(3), "--option=user"); // only the texts of the list
	EXPECT_EQ(conf[0].argv.at(6), "--username=admin");
	EXPECT_EQ(conf[0].argv.at(7), "--fast=false");
	const Json::Value r = record(sb);
	EXPECT_EQ(r["conf_id"], "confbkp_rst_1");
	EXPECT_EQ(r["conf_list"], parse_json(R"(["user",7])"));
	EXPECT_FALSE(sb.exists("/var/lib/kyrtask/@administrators/confbkp_rst_1.json")); // the task is removed
}

// From another system's backup on a remote image repository: with no restore task id the
// configuration stage fails, the restore ends as failed and tells so; with one, img_backup gets
// the repository's options.
TEST(Restore, RemoteImageFromAnotherSystem)
{
	Sandbox sb;
	lay(sb);
	const std::string request = "{\"repo_id\":2,\"target_id\":\"t2\",\"version_id\":\"v1\",\"share_list\":[\"/photo/a\",\"/photo/b\"]";
	scenario(sb, "events\nREQ restore 2 '" + request + "}'\nended\nsleep 0.1\n");
	EXPECT_EQ(record(sb)["result"], 3);
	EXPECT_EQ(record(sb)["task_id"], -1);
	EXPECT_EQ(record(sb)["from_other"], true);
	EXPECT_TRUE(sb.fake("/usr/vexo/bin/img_backup").calls().empty());
	EXPECT_TRUE(event_has(sb, "E12900059 1970-01-01 00:16:40|10.0.0.9|Restored folders: [photo/a, photo/b]"));
	EXPECT_TRUE(event_has(sb, "E12900028"));
	EXPECT_EQ(notifications(sb), "NetRecoverErrorMultiVersion\t%HOSTNAME%=vexo\t%SRC_DATA_APPS%=\t"
				     "%SRC_DATA_FOLDERS%=/photo/a, /photo/b\t%SRC_MAC_FOLDER%=/volume2\t%SRC_SERVER%=10.0.0.9\n");

	Sandbox ok;
	lay(ok);
	scenario(ok, "REQ restore 2 '{\"repo_id\":2,\"target_id\":\"t2\",\"version_id\":\"v1\",\"share_list\":[\"/photo\"],"
		     "\"qcf_id\":\"confbkp_rst_1\"}'\nended\n");
	const auto calls = ok.fake("/usr/vexo/bin/img_backup").calls();
	ASSERT_EQ(calls.size(), 1u);
	const auto a = args(calls[0]);
	ASSERT_EQ(a.size(), 8u);
	EXPECT_EQ(std::vector<std::string>(a.begin(), a.begin() + 7),
		  (std::vector<std::string>{"-R", "skip", "-K", R"({"remote_addr":"10.0.0.9","remote_volume":"/volume2","target_id":"t2"})",
					    "-v", "v1", "-j"}));
	EXPECT_EQ(record(ok)["result"], 1);
	EXPECT_EQ(notifications(ok), "NetRecoverFinishedMultiVersion\t%HOSTNAME%=vexo\t%SRC_DATA_APPS%=\t"
				     "%SRC_DATA_FOLDERS%=/photo\t%SRC_MAC_FOLDER%=/volume2\t%SRC_SERVER%=10.0.0.9\n");
}

// A local image repository: applications of a version-1 backup, files kept on conflict, and a
// cloud target whose files come through vexobkpmv.
TEST(Restore, LocalVersionOneApplicationsAndACloudTarget)
{
	Sandbox sb;
	lay(sb);
	sb.file("/var/lib/backup/version/1/t1.json", R"({"versions":[{"id":"v1","status":2,"time":1000,
"folders":{"/@app/.":[{"name":"@blog","is_dir":true}]}}]})",
		0600);
	sb.fake("/usr/vexo/bin/vexoimgbkp")
		.script("if [ \"$1\" = --restore-app ]; then for a; do last=$a; done; mkdir -p \"$last/Lumarium\"; fi\n");
	scenario(sb, "events\nREQ restore 2 '{\"task_id\":5,\"version_id\":\"v1\",\"qcf_id\":\"confbkp_rst_1\","
		     "\"share_list\":[\"/photo\"],\"app_list\":[\"Lumarium\"]}'\nended\nsleep 0.1\n");
	const auto calls = sb.fake("/usr/vexo/bin/vexoimgbkp").calls();
	ASSERT_EQ(calls.size(), 2u);
	EXPECT_EQ(args(calls[0]).back(), "--no-overwrite");
	EXPECT_EQ(args(calls[1]), (std::vector<std::string>{"--restore-app", "--overwrite", "--repo-volume", "/volume1", "-t",
							    "t1", "-v", "v1", "--app-list", "@photo,@blog", "--app-path",
							    "/tmp/@apptmp/"}));
	EXPECT_EQ(sb.read("/var/lib/backup/restored_apps"), "1\tLumarium\n");
	EXPECT_EQ(record(sb)["result"], 1);

	Sandbox cloud;
	lay(cloud);
	cloud.file("/var/lib/backup/repository/8.json", R"({"id":8,"name":"R8","transfer_type":"image_local",
"target_type":"cloud","options":{"bucket":"b"},"targets":{"t8":{"status":1}}})",
		   0600);
	cloud.file("/var/lib/backup/version/8/t8.json", R"({"versions":[{"id":"v1","status":2,"time":1000}]})", 0600);
	scenario(cloud, "events\nREQ restore 2 '{\"repo_id\":8,\"target_id\":\"t8\",\"version_id\":\"v1\","
			"\"qcf_id\":\"confbkp_rst_1\",\"share_list\":[\"/photo\"]}'\nended\nsleep 0.1\n");
	const auto moved = cloud.fake("/usr/vexo/bin/vexobkpmv").calls();
	ASSERT_EQ(moved.size(), 1u);
	const auto a = args(moved[0]);
	ASSERT_EQ(a.size(), 5u);
	EXPECT_EQ(std::vector<std::string>(a.begin(), a.begin() + 4),
		  (std::vector<std::string>{"restoreByFile", R"({"bucket":"b","target_id":"t8"})", "t8", "v1"}));
	EXPECT_EQ(a[4].rfind("/tmp/restore_file_", 0), 0u);
	EXPECT_TRUE(event_has(cloud, "E12400018 1970-01-01 00:16:40|Restored folders: [photo]"));
	EXPECT_TRUE(event_has(cloud, "E12900014"));
	EXPECT_EQ(notifications(cloud), "");
	EXPECT_EQ(record(cloud)["result"], 1);
}

// Applications of a version-1 backup from a remote image repository: their folder names, the
// debug argument, and a failure that logs the command line without the repository's options.
TEST(Restore, RemoteVersionOneApplications)
{
	Sandbox sb;
	lay(sb);
	sb.file("/etc/vexoinfo.conf", "img_backup_debug=\"yes\"\n");
	sb.file("/var/lib/backup/version/2/t2.json", R"({"versions":[{"id":"v1","status":2,"time":1000,
"folders":{"/@app/.":[{"name":"@blog","is_dir":true},{"name":"@Application","is_dir":false}]}}]})",
		0600);
	sb.fake("/usr/vexo/bin/img_backup").reply(0).reply_nth(2, 3);
	scenario(sb, "events\nREQ restore 2 '{\"repo_id\":2,\"target_id\":\"t2\",\"version_id\":\"v1\",\"qcf_id\":\"confbkp_rst_1\","
		     "\"app_list\":[\"Lumarium\",\"MariaDB\",\"Other\"]}'\nended\nsleep 0.1\n");
	const auto calls = sb.fake("/usr/vexo/bin/img_backup").calls();
	ASSERT_EQ(calls.size(), 2u);
	const std::string options = R"({"remote_addr":"10.0.0.9","remote_volume":"/volume2","target_id":"t2"})";
	EXPECT_EQ(args(calls[0]).at(2), "--debug");
	EXPECT_EQ(args(calls[1]), (std::vector<std::string>{"-R", "overwrite", "--debug", "-K", options, "-d",
							    "/tmp/@apptmp/", "-v", "v1", "-a", "@photo", "-a", "@blog",
							    "-a", "@mysql"}));
	EXPECT_TRUE(syslog_has(sb, "restore config failed, ret = [3]"));
	EXPECT_TRUE(syslog_has(sb, "argv[5]=[<options>]"));
	EXPECT_FALSE(syslog_has(sb, "argv[5]=[{"));
	EXPECT_TRUE(event_has(sb, "E12900024 remote"));
	EXPECT_EQ(record(sb)["result"], 3);
	EXPECT_EQ(record(sb)["end"], true);
	EXPECT_EQ(notifications(sb), ""); // told only when the applications themselves failed
}

// A failing tool or an entry without a share ends the restore as failed, with the end steps.
TEST(Restore, NoFileListOrAFailingToolEndsFailed)
{
	const struct {
		const char *shares, *folders;
	} cases[] = {{R"(["photo/a"])", "Restored folders: [photo/a]"},
		     {R"(["/nosuch"])", "Restored folders: [nosuch]"},
		     {R"(["/a/","b"])", "Restored folders: [a, b]"}};
	for (const auto &c : cases) {
		Sandbox sb;
		lay(sb);
		scenario(sb, std::string("events\nREQ restore 2 '{\"task_id\":5,\"version_id\":\"v1\",\"qcf_id\":\"confbkp_rst_1\","
					 "\"share_list\":") +
				     c.shares + "}'\nended\nsleep 0.1\n");
		EXPECT_EQ(record(sb)["result"], 3) << c.shares;
		EXPECT_EQ(record(sb)["end"], true) << c.shares;
		EXPECT_TRUE(sb.fake("/usr/vexo/bin/vexoimgbkp").calls().empty()) << c.shares;
		EXPECT_NE(sb.read("/var/lib/backup/journal").find("VEXOAppBkpInstallExUnLock"), std::string::npos);
		EXPECT_TRUE(event_has(sb, std::string("E12400017 1970-01-01 00:16:40|five|") + c.folders + "| ")) << c.shares;
		EXPECT_TRUE(event_has(sb, "E1240000F")) << c.shares;
	}
	Sandbox sb;
	lay(sb);
	sb.fake("/usr/vexo/bin/vexoimgbkp").reply(5);
	scenario(sb, "REQ restore 2 '{\"task_id\":5,\"version_id\":\"v1\",\"qcf_id\":\"confbkp_rst_1\","
		     "\"share_list\":[\"/photo\"]}'\nended\n");
	EXPECT_EQ(record(sb)["result"], 3);
	EXPECT_TRUE(syslog_has(sb, "RestoreLocalImageFile() failed"));
}

TEST(Restore, CancelBetweenStagesAndInsideTheApplicationRestore)
{
	Sandbox sb;
	lay(sb);
	sb.fake("/usr/vexo/bin/vexoconfbkp").script(hold("conf") + "exit 0\n");
	const std::string request = "REQ restore 2 '{\"task_id\":5,\"version_id\":\"v1\",\"qcf_id\":\"confbkp_rst_1\","
				    "\"share_list\":[\"/photo\"],\"app_list\":[\"Lumarium\"]}'\n";
	const auto out = lines(scenario(sb, request + "wait_for /tmp/at_conf\nREQ cancel 1 '{}'\n: > /tmp/go_conf\nended\n"
							"sleep 0.1\nREQ status 1 '{}'\n"));
	ASSERT_EQ(out.size(), 3u);
	EXPECT_EQ(out[1], "{\"data\":{\"current_stage\":\"system_config\"},\"success\":true}");
	EXPECT_EQ(parse_json(out[2])["data"]["entire_stage"][0]["status"], "canceled");
	EXPECT_EQ(record(sb)["result"], 4);
	EXPECT_TRUE(sb.fake("/usr/vexo/bin/vexoimgbkp").calls().empty());
	EXPECT_NE(sb.read("/var/lib/backup/journal").find("VEXOAppBkpInstallExUnLock"), std::string::npos);

	Sandbox apps;
	lay(apps);
	apps.fake("/usr/vexo/bin/vexoimgbkp")
		.script("if [ \"$1\" = --restore-app ]; then for a; do last=$a; done; mkdir -p \"$last/@Application/Lumarium\"; fi\n");
	const auto inside = lines(scenario(apps, "touch /var/lib/backup/app_hold\n" + request +
							 "wait_for /var/lib/backup/app_hold.reached\nREQ cancel 1 '{}'\n"
							 "rm /var/lib/backup/app_hold\nended\n"));
	ASSERT_EQ(inside.size(), 2u);
	EXPECT_EQ(inside[1], "{\"data\":{\"current_stage\":\"app\"},\"success\":true}");
	const Json::Value r = record(apps);
	EXPECT_EQ(r["result"], 4);
	EXPECT_EQ(r["app_result"]["Lumarium"], 4);
	EXPECT_FALSE(apps.exists("/var/lib/backup/restored_apps"));
	// the application restore failed by the cancel: its error is told
	EXPECT_EQ(notifications(apps).rfind("LocalRecoverErrorMultiVersion\t", 0), 0u);
}

// Status and cancel over laid records; "sleep" stands for a live worker.
TEST(RestoreStatus, RecordsAsTheyAreRead)
{
	Sandbox sb;
	lay(sb);
	EXPECT_EQ(request_line(sb, "VEXO.Backup.Restore", 1, "status", "{}"), "{\"data\":{\"finish\":false},\"success\":true}\n");
	sb.file("/var/lib/backup/restore_last_result.json",
		R"({"pid":42,"result":0,"stage":10,"end":true,"app_list":["A","B"],"app_result":{"":3,"A":3,"B":1},
"app_detail":{"A":"{\"app_display_name\":\"Alpha\",\"app_version\":\"2\",\"is_v1_backup_data\":true,\"error_id\":7}"}})",
		0600);
	EXPECT_EQ(request_line(sb, "VEXO.Backup.Restore", 1, "status", R"({"restore_id":43})"),
		  "{\"data\":{\"finish\":false},\"success\":true}\n");
	const Json::Value last = parse_json(request_line(sb, "VEXO.Backup.Restore", 1, "status", R"({"restore_id":42})"))["data"];
	EXPECT_EQ(last, parse_json(R"({"current_stage":"app","entire_stage":[{"stage":"app","status":"failed"}],
"app_issue_list":[{"id":"A","name":"Alpha","version":"","error_code":7,"error_string":""}],"restore_id":42,"finish":true})"));

	const std::string running =
		"sleep 3 & pid=$!\n"
		"printf '{\"pid\":%d,\"built_in\":true,\"stage\":%s,\"conf_list\":[\"user\"],\"conf_id\":\"gone\","
		"\"share_list\":[\"/@sec@/a\"],\"total_size\":\"100\",\"transmitted_size\":\"%s\",\"current_share\":\"@sec@/a\","
		"\"lun\":%s}' $pid ";
	const auto out = lines(scenario(sb, running + "9 150 false > /var/lib/backup/restore_progress.json\nREQ status 1 '{}'\n" +
					    running + "11 40 false > /var/lib/backup/restore_progress.json\nREQ status 1 '{}'\n" +
					    running + "11 40 true > /var/lib/backup/restore_progress.json\nREQ status 1 '{}'\n"));
	ASSERT_EQ(out.size(), 3u);
	const Json::Value conf = parse_json(out[0])["data"];
	EXPECT_EQ(conf["current_stage"], "system_config");
	EXPECT_EQ(conf["entire_stage"][0], parse_json(R"({"stage":"system_config","status":"restoring","percentage":100})"));
	EXPECT_EQ(conf["entire_stage"][1]["status"], "waiting");
	const Json::Value share = parse_json(out[1])["data"]["entire_stage"][1];
	EXPECT_EQ(share, parse_json(R"({"stage":"shared_folder","status":"restoring","percentage":40,"total_size":"100",
"processed_size":"40","current_object_id":"/@sec@/a","current_object_name":"sec/a"})"));
	EXPECT_EQ(out[2] + "\n", error_line(4401));
	EXPECT_EQ(parse_json(out[0])["data"]["finish"], false);
}

TEST(RestoreStatus, ProcessedBytesAboveTheTotalShowNoPercentage)
{
	Sandbox sb;
	lay(sb);
	const auto out = lines(scenario(sb, "sleep 3 & pid=$!\nprintf '{\"pid\":%d,\"built_in\":true,\"stage\":11,"
					    "\"share_list\":[\"/photo\"],\"total_size\":\"100\",\"transmitted_size\":\"150\"}' $pid "
					    "> /var/lib/backup/restore_progress.json\nREQ status 1 '{}'\n"));
	ASSERT_EQ(out.size(), 1u);
	EXPECT_EQ(parse_json(out[0])["data"]["entire_stage"][0]["percentage"], 0);
}

// Cancel signals the recorded pid only while it is the registered worker.
TEST(RestoreCancel, OnlyTheRegisteredWorker)
{
	Sandbox sb;
	lay(sb);
	const std::string lay_record = "sleep 3 & pid=$!\nprintf '{\"pid\":%d,\"built_in\":true,\"stage\":11}' $pid > "
				       "/var/lib/backup/restore_progress.json\n";
	const auto out = lines(scenario(
		sb, lay_record +
			    "mkdir -p /var/lib/kyrtask/@system\nprintf '{\"properties\":{\"pid\":1},\"create_pid\":-1,\"finished\":false}' "
			    "> /var/lib/kyrtask/@system/backup.json\nREQ cancel 1 '{}'\nkill -0 $pid && echo alive\n"
			    "printf '{\"properties\":{\"pid\":%d},\"create_pid\":-1,\"finished\":false}' $pid "
			    "> /var/lib/kyrtask/@system/backup.json\nREQ cancel 1 '{}'\nwait $pid; echo \"status $?\"\n"));
	ASSERT_EQ(out.size(), 4u);
	EXPECT_EQ(out[0], "{\"data\":{\"current_stage\":\"\"},\"success\":true}");
	EXPECT_EQ(out[1], "alive");
	EXPECT_EQ(out[2], "{\"data\":{\"current_stage\":\"shared_folder\"},\"success\":true}");
	EXPECT_EQ(out[3], "status 143"); // ended by SIGTERM
	EXPECT_EQ(request_line(sb, "VEXO.Backup.Restore", 1, "cancel", "{}", {"--demo"}), error_line(116));
}

TEST(Restore, BadParametersOnTheThreeRows)
{
	Sandbox sb;
	lay(sb);
	// shares naming a parent folder or holding NUL are refused before anything runs
	for (const char *shares : {R"(["/photo/../etc"])", R"(["/photo", ".."])", "[\"/pho\\u0000to\"]"})
		EXPECT_EQ(request_line(sb, "VEXO.Backup.Restore", 2, "restore",
				       std::string(R"({"task_id":7,"share_list":)") + shares + "}"),
			  error_line(4400))
			<< shares;
	EXPECT_TRUE(sb.fake("/usr/vexo/bin/vexobackup").calls().empty());

	HandlerRow restore{"VEXO.Backup.Restore", 2, "restore",
			   parse_json(R"({"task_id":5,"version_id":"nope","qcf_id":"q","share_list":["/photo"],"app_list":["A"]})")};
	expect_handler_row(sb, restore);
	HandlerRow status{"VEXO.Backup.Restore", 1, "status", parse_json(R"({"restore_id":5})")};
	expect_handler_row(sb, status);
	HandlerRow cancel{"VEXO.Backup.Restore", 1, "cancel", parse_json("{}")};
	expect_handler_row(sb, cancel);
}

} // namespace

} // namespace vexo::test::backupapi
