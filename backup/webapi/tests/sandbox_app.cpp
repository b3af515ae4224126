// The application backup and restore handlers in an appliance root, through webapi-run: the
// check-box trees, the database and surveillance checks, the second generation's lists with
// install behaviour, errors and the metadata download of image versions, the icons, and the
// bad-parameter fixture on the ten rows.
#include <gtest/gtest.h>
#include <syslog.h>

#include <string>
#include <vector>

#include <json/value.h>

#include "handler_fixture.hpp"
#include "image_tool_fakes.hpp"
#include "request_call.hpp"
#include "testkit/log_lines.hpp"
#include "testkit/sandbox.hpp"

namespace vexo::test::backupapi {

namespace {

using testkit::Sandbox;

// Names looked up inside this unnamed namespace find this error() before the inline one of
// request_fixture.hpp, which stays hidden, so the expected error answers here take the form that
// error_line gives them.
std::string error(int code)
{
	return error_line(code);
}

// Both APIs answer "list" in two versions. Version 1 gives a tree of check boxes below the node
// asked for, version 2 the applications without a tree: a plain array for the backup, an object
// with "app_list" for the restore.
const std::string kAppBackup = "VEXO.Backup.App.Backup";
const std::string kAppRestore = "VEXO.Backup.App.Restore";

// The "data" member of an answer that must be a success. A failed request adds a test failure
// showing the whole answer and the root's syslog, but does not end the test: the caller then goes
// on with whatever "data" the error answer holds, normally null, and its own comparisons fail too.
Json::Value data(Sandbox &sb, const std::string &api, int version, const std::string &method,
		 const std::string &params)
{
	const Json::Value answer = parse_json(call(sb, api, version, method, params));
	if (!answer["success"].asBool()) {
		std::string log;
		for (const std::string &line : sb.syslog())
			log += line + "\n";
		ADD_FAILURE() << answer.toStyledString() << log;
	}
	return answer["data"];
}

// Looks for the text among the syslog records of app.cpp at LOG_ERR, so a test pins the source
// file and the priority together with the message.
bool logged(Sandbox &sb, const std::string &text)
{
	return testkit::logged(sb.syslog_records(), "app.cpp", text, LOG_ERR);
}

// Makes the folder first, then has the probe program register the share under the same path,
// running inside the root. A probe that fails is reported with its error output, and the test goes
// on.
void share(Sandbox &sb, const std::string &name)
{
	sb.dir("/volume1/" + name);
	const auto r = sb.run({TASK_PROBE, "share", name, "/volume1/" + name, "0"});
	EXPECT_EQ(r.status, 0) << r.err;
}

// Volume 1 mounted in the state given (writable unless "crashed"), the database service on it.
void lay_volume(Sandbox &sb, const std::string &state = "normal")
{
	// The mount table and the volume table must name the same device and folder. The state goes
	// into the second alone, so a crashed volume still appears mounted "rw". Calling this again
	// with another state rewrites the tables, which is how a test breaks the volume and repairs
	// it.
	sb.proc_file("/proc/mounts", "/dev/md2 /volume1 ext4 rw 0 0\n");
	sb.file("/run/vexostorage/volumetab", "/dev/md2 /volume1 " + state + " none loc-internal cnr-internal\n");
	// Free space is 50000 blocks of 4096 bytes, 204,800,000 bytes or about 195 MiB, out of twice
	// that size.
	sb.kemu("statfs /volume1 bsize=4096 blocks=100000 bavail=50000\n");
	sb.dir("/volume1");
	sb.file("/var/lib/vexoos/service/7", "volume=\"/volume1\"\n");
}

// The three packages installed; the surveillance tool names its shares "surveillance" and "cam"
// and prints version (a leading "1." is valid).
void lay_packages(Sandbox &sb, const std::string &version = "1.2")
{
	// The folder alone stands for an installed package: tests remove /var/packages/Lumarium to
	// make its application vanish from the trees, and an "enabled" file inside a folder is what
	// the checks take for a running package.
	for (const char *p : {"MariaDB", "Lumarium", "Vigilarium"})
		sb.dir(std::string("/var/packages/") + p);
	// The tool prints one share name per line for "-n" and the version for "-v". The version is
	// pasted into the shell text as it stands, so it has to be a plain word.
	sb.fake("/var/packages/Vigilarium/target/bin/vexosurv_backup")
		.script("case \"$1\" in -n) printf 'surveillance\\ncam\\n' ;; -v) echo " + version + " ;; esac\n");
	sb.dir("/var/lib/backup", 0755).dir("/var/lib/backup/repository", 0700).dir("/var/lib/backup/task", 0700);
	sb.dir("/usr/vexo/etc", 0755).dir("/var/lib/vexoos", 0755);
	for (const char *tool : {"/var/packages/Braidvault/target/sbin/vexo_computing_gvolume",
				 "/var/packages/Braidvault/target/sbin/vexoservicegshare"})
		sb.fake(tool).script("echo 1.0\n");
}

// No volume at all.
void no_volume(Sandbox &sb)
{
	// Empties the two tables that lay_volume fills, so it has to come after that call. The folder
	// /volume1 and the database service's record stay.
	sb.proc_file("/proc/mounts", "");
	sb.file("/run/vexostorage/volumetab", "");
}

// The tree of version 1 for the backup. The shares must exist beforehand, since the surveillance
// node is dropped when one of its shares is missing.
TEST(AppBackupTree, ApplicationsWithTheirSharesAndChildren)
{
	Sandbox sb;
	lay_packages(sb);
	for (const char *s : {"photo", "surveillance", "cam"})
		share(sb, s);
	// The surveillance shares come in the order the tool printed them, both in "depend" and as the
	// parameters of the warning's text and tip. Warning rows have an empty id and no "checked"
	// member, so they show no box to tick.
	EXPECT_EQ(data(sb, kAppBackup, 1, "list", R"({"node":"app_root"})"), parse_json(R"([
{"id":"mysql","text":"backup:maria_db","qtip":"backup:mysql_backup_desc","checked":false,"is_app":true,
 "depend":{"shares":[],"parent":false,"children":false},
 "children":[{"id":"mysql_pwd","text":"common:password","qtip":"common:password","leaf":true,"is_app":true,
   "input":{"xtype":"textfield","inputType":"password"},"depend":{"parent":false,"children":false}}]},
{"id":"photo","text":"backup:lumarium","qtip":"backup:photo_backup_desc","checked":false,"is_app":true,
 "depend":{"shares":["photo"],"parent":false,"children":false},
 "children":[
  {"id":"photo_blog","text":"backup:blog","qtip":"backup:blog_str_man_blog_backup_desc","leaf":true,"checked":false,
   "is_app":true,"depend":{"nodes":["photo"],"parent":false,"children":false}},
  {"id":"","text":"backup:enable_photo_first_desc","qtip":"backup:enable_photo_first_desc","type":"warn",
   "leaf":true,"is_app":true,"depend":{"parent":false,"children":false}}]},
{"id":"surveillance","text":"backup:vigilarium","qtip":"backup:surveillance_event_backup_desc","checked":false,
 "is_app":true,"depend":{"shares":["surveillance","cam"],"parent":false,"children":false},
 "children":[{"id":"","text":"backup:backup_surveillance_note","qtip":"backup:backup_surveillance_note",
   "type":"warn","leaf":true,"is_app":true,"text_param":["surveillance","cam"],"qtip_param":["surveillance","cam"],
   "depend":{"parent":false,"children":false}}]}])"));
	// The applications hang below "app_root" alone: another node, or none named, is a success with
	// an empty array, not an error.
	EXPECT_EQ(call(sb, kAppBackup, 1, "list", R"({"node":"root"})"), "{\"data\":[],\"success\":true}\n");
	EXPECT_EQ(call(sb, kAppBackup, 1, "list", "{}"), "{\"data\":[],\"success\":true}\n");

	// a missing surveillance share drops that node only; a package not installed is left out
	sb.run({"/bin/rm", "-r", "/var/packages/Lumarium"});
	// The new script ignores its arguments and names one share that exists and one, "gone", that
	// does not. With Lumarium removed as well, the database is the one node left of three.
	sb.fake("/var/packages/Vigilarium/target/bin/vexosurv_backup").script("printf 'surveillance\\ngone\\n'\n");
	const Json::Value left = data(sb, kAppBackup, 1, "list", R"({"node":"app_root"})");
	// Stops the test here when the count is wrong, since the next line reads the first element.
	ASSERT_EQ(left.size(), 1u);
	EXPECT_EQ(left[0u]["id"], "mysql");
	EXPECT_TRUE(logged(sb, "share=[gone] for app=[surveillance] does not exist"));
}

// The restore tree is built from the applications the request lists, not from the shares on the
// appliance: "s1" and "s2" are never created here and still appear as the surveillance node's
// shares.
TEST(AppRestoreTree, NodesFromTheRequestsList)
{
	Sandbox sb;
	lay_packages(sb);
	sb.run({"/bin/rm", "-r", "/var/packages/Lumarium"});
	// Of the five entries two become nodes. The one whose name is a number and the bare string
	// "mysql" are passed over, and "photo" is left out because its package folder was removed just
	// before.
	const std::string list = R"({"node":"app_root","app_list":[
		{"name":"mysql","depend_shares":[]},{"name":5},{"name":"photo","depend_shares":["photo"]},
		{"name":"surveillance","depend_shares":["s1","s2"]},"mysql"]})";
	EXPECT_EQ(data(sb, kAppRestore, 1, "list", list), parse_json(R"([
{"id":"mysql","text":"backup:maria_db","qtip":"backup:maria_db","checked":false,"is_app":true,
 "depend":{"shares":[],"parent":false,"children":false},
 "children":[
  {"id":"mysql_pwd","text":"common:password","qtip":"common:password","leaf":true,"is_app":true,
   "input":{"xtype":"textfield","inputType":"password"},"depend":{"parent":false,"children":false}},
  {"id":"mysql_overwrite","text":"confbackup:bkp_overwrite","qtip":"confbackup:bkp_overwrite","leaf":true,
   "checked":false,"is_app":true,"depend":{"nodes":["mysql"],"parent":false,"children":false}}]},
{"id":"surveillance","text":"backup:vigilarium","qtip":"backup:vigilarium","checked":false,"is_app":true,
 "depend":{"shares":["s1","s2"],"parent":false,"children":false},
 "children":[{"id":"","text":"backup:restore_surveillance_note","qtip":"backup:restore_surveillance_note",
   "type":"warn","leaf":true,"is_app":true,"text_param":["s1","s2"],"qtip_param":["s1","s2"],
   "depend":{"parent":false,"children":false}}]}])"));
	// the photo restore's children, once the package is there
	sb.dir("/var/packages/Lumarium");
	// The same application with its package back and no "depend_shares" member, which must read as
	// an empty list of shares.
	const Json::Value photo = data(sb, kAppRestore, 1, "list", R"({"node":"app_root","app_list":[{"name":"photo"}]})");
	EXPECT_EQ(photo[0u]["children"], parse_json(R"([
  {"id":"photo_blog","text":"backup:blog","qtip":"backup:blog","leaf":true,"checked":false,"is_app":true,
   "depend":{"nodes":["photo"],"parent":false,"children":false}},
  {"id":"photo_overwrite","text":"confbackup:bkp_overwrite","qtip":"confbackup:bkp_overwrite","leaf":true,
   "checked":false,"is_app":true,"depend":{"nodes":["photo"],"parent":false,"children":false}},
  {"id":"","text":"backup:restore_photo_note","qtip":"backup:restore_photo_note","type":"warn","leaf":true,
   "is_app":true,"depend":{"parent":false,"children":false}}])"));
	EXPECT_EQ(photo[0u]["depend"]["shares"], parse_json("[]"));

	// An object where an array is expected gives an empty success and a log line with the type's
	// number; 7 is the object type of jsoncpp. A missing "app_list" or a missing "node" gives the
	// same empty answer.
	EXPECT_EQ(call(sb, kAppRestore, 1, "list", R"({"node":"app_root","app_list":{"name":"mysql"}})"),
		  "{\"data\":[],\"success\":true}\n");
	EXPECT_TRUE(logged(sb, "type of jAppList:[7]"));
	EXPECT_EQ(call(sb, kAppRestore, 1, "list", R"({"node":"app_root"})"), "{\"data\":[],\"success\":true}\n");
	EXPECT_EQ(call(sb, kAppRestore, 1, "list", R"({"app_list":[{"name":"mysql"}]})"),
		  "{\"data\":[],\"success\":true}\n");
}

// Both APIs go through the same database checks in the order in which they can fail: package not
// enabled (4426), volume crashed (4427), wrong password (4415). The first two are asked with the
// right password, so the password cannot be the reason for the answer.
TEST(AppChecks, DatabaseAndSurveillance)
{
	Sandbox sb;
	lay_packages(sb);
	lay_volume(sb);
	auto &client = sb.fake("/var/packages/MariaDB/target/usr/bin/mysql");
	// The fake client's exit status is that of the comparison: 0 when the environment holds the
	// word "right", else 1. The password has to arrive through MYSQL_PWD to be accepted.
	client.script("[ \"$MYSQL_PWD\" = right ]\n");
	const std::string right = R"({"mysql_pwd":"right"})";
	for (const std::string &api : {kAppBackup, kAppRestore}) {
		// The first round leaves the package enabled and the password stored. Without this removal
		// the second API would not answer 4426, and the check that a wrong password stores nothing
		// would find the old file.
		sb.run({"/bin/rm", "-f", "/var/packages/MariaDB/enabled", "/etc/mysql.pass"});
		EXPECT_EQ(call(sb, api, 1, "mysql_check", right), error(4426)) << api;
		sb.file("/var/packages/MariaDB/enabled", "");
		lay_volume(sb, "crashed");
		EXPECT_EQ(call(sb, api, 1, "mysql_check", right), error(4427)) << api;
		lay_volume(sb);
		EXPECT_EQ(call(sb, api, 1, "mysql_check", R"({"mysql_pwd":"wrong"})"), error(4415)) << api;
		EXPECT_FALSE(sb.exists("/etc/mysql.pass"));
		// the password is stored: refused in demo mode, before anything runs
		const std::size_t runs = client.calls().size();
		// The request is one that would succeed otherwise, as the next call shows, so 116 comes
		// from demo mode alone. The unchanged number of client calls shows that the password was
		// not even tried.
		EXPECT_EQ(call(sb, api, 1, "mysql_check", right, {"--demo"}), error(116)) << api;
		EXPECT_EQ(client.calls().size(), runs);
		EXPECT_EQ(call(sb, api, 1, "mysql_check", right), kDone) << api;
		EXPECT_NE(sb.read("/etc/mysql.pass").find("password="), std::string::npos);
	}
	// the password never reaches a command line or a log line
	for (const testkit::FakeCall &c : client.calls())
		for (const std::string &a : c.argv)
			EXPECT_EQ(a.find("right"), std::string::npos);
	// The scan works because the stored password is the word "right", which is not part of
	// "wrong", the other password sent in this test.
	for (const std::string &line : sb.syslog())
		EXPECT_EQ(line.find("right"), std::string::npos) << line;

	// While the package is not enabled both checks pass. Once it is, the backup still passes and
	// the restore is refused with 4417.
	EXPECT_EQ(call(sb, kAppBackup, 1, "surveillance_check", "{}"), kDone);
	EXPECT_EQ(call(sb, kAppRestore, 1, "surveillance_check", "{}"), kDone);
	sb.file("/var/packages/Vigilarium/enabled", "");
	EXPECT_EQ(call(sb, kAppBackup, 1, "surveillance_check", "{}"), kDone);
	EXPECT_EQ(call(sb, kAppRestore, 1, "surveillance_check", "{}"), error(4417));
	sb.fake("/var/packages/Vigilarium/target/bin/vexosurv_backup").script("echo 2.0\n");
	// A tool version that does not start with "1." fails both checks. The package is still enabled
	// here, so the restore's 4412 also shows that the version problem is answered ahead of 4417.
	EXPECT_EQ(call(sb, kAppBackup, 1, "surveillance_check", "{}"), error(4412));
	EXPECT_EQ(call(sb, kAppRestore, 1, "surveillance_check", "{}"), error(4412));
}

void app_backup(Sandbox &sb, const std::string &json)
{
	sb.file("/var/lib/backup/app_backup.json", json, 0600);
}

// Version 2 of the backup's list keeps the library's order, Zeta before Alpha, and fills in
// defaults: false for a missing "is_beta" or "disable", an empty list for missing shares.
TEST(AppBackupList2, LibraryOrderAndStoredIcons)
{
	Sandbox sb;
	lay_packages(sb);
	lay_volume(sb);
	app_backup(sb, R"({"backup":[
		{"id":"Zeta","name":"Zeta App","version":"2.1","is_beta":true,"icon":"ZICON","shares":["z1","z2"]},
		{"id":"Alpha","name":"Alpha App","version":"1.0","icon":"AICON","disable":true}]})");
	EXPECT_EQ(data(sb, kAppBackup, 2, "list", "{}"), parse_json(R"([
		{"id":"Zeta","name":"Zeta App","is_beta":true,"version":"2.1","depend":{"share_list":["z1","z2"]},"disable":false},
		{"id":"Alpha","name":"Alpha App","is_beta":false,"version":"1.0","depend":{"share_list":[]},"disable":true}])"));
	// Listing has a side effect that get_icon depends on: each application's icon is written to a
	// file named by its id and version, "Zeta" at "2.1" giving Zeta-2.1.png.
	EXPECT_EQ(sb.read("/var/lib/backup/icon/Zeta-2.1.png"), "ZICON");
	EXPECT_EQ(sb.read("/var/lib/backup/icon/Alpha-1.0.png"), "AICON");
	EXPECT_NE(sb.read("/var/lib/backup/journal").find("backupListApplication\tenu"), std::string::npos);

	// no volume for the applications' temporary data; none needed for an empty list
	no_volume(sb);
	// The logged size of 2 shows that the library is asked first and the volume matters just when
	// it names applications. The empty list that follows succeeds without one.
	EXPECT_EQ(call(sb, kAppBackup, 2, "list", "{}"), error(4494));
	EXPECT_TRUE(logged(sb, "Error: no volume to back up app, size=[2]"));
	app_backup(sb, R"({"backup":[]})");
	EXPECT_EQ(call(sb, kAppBackup, 2, "list", "{}"), "{\"data\":[],\"success\":true}\n");
	// A fault line holds a function, the number of the call that shall fail and the error it sets.
	// This test has asked for the list three times before, so the next request makes call 4; a
	// list request added further up shifts that number.
	sb.file("/var/lib/backup/faults", "backupListApplication 4 1\n");
	EXPECT_EQ(call(sb, kAppBackup, 2, "list", "{}"), error(4401));
}

// Writes repository id with a single target, "t1". The transfer decides the path a restore takes:
// "local" reads through the task's context, "image_local" and "image_remote" through the folders
// of a version. options is pasted in as JSON text and must be a valid object.
void repository(Sandbox &sb, int id, const std::string &transfer, const std::string &options = "{}")
{
	sb.file("/var/lib/backup/repository/" + std::to_string(id) + ".json",
		"{\"id\":" + std::to_string(id) + ",\"name\":\"r\",\"transfer_type\":\"" + transfer +
			"\",\"target_type\":\"image\",\"options\":" + options + ",\"targets\":{\"t1\":{}}}",
		0600);
}

// Writes task id, tied to repository repo and to "t1", the target that repository() gives each
// repository. A request with this task_id needs both files.
void task(Sandbox &sb, int id, int repo)
{
	sb.file("/var/lib/backup/task/" + std::to_string(id) + ".json",
		"{\"id\":" + std::to_string(id) + ",\"name\":\"t\",\"repo_id\":" + std::to_string(repo) +
			",\"target_id\":\"t1\",\"options\":{}}",
		0600);
}

// A restore whose library answers two applications (one with a dependency), the install actions
// of six packages and errors.
const char kRestore[] = R"({"restore":{"layout":2,
 "apps":[{"id":"A","name":"App A","version":"3.0","is_beta":true,"icon":"IA","shares":["sa"]},
	 {"id":"B","name":"App B","version":"1.1","icon":"IB"}],
 "installs":{"A":[{"id":"Dep","name":"Dep Pkg","version":"0.9","action":2},{"id":"A","action":0}],
	     "B":[{"id":"B","action":4}]},
 "install_list":[{"id":"P0","name":"p0","version":"1","action":0},{"id":"P1","name":"p1","version":"1","action":1},
		 {"id":"P2","name":"p2","version":"1","action":2},{"id":"P3","name":"p3","version":"1","action":3},
		 {"id":"P4","name":"p4","version":"1","action":4},{"id":"P9","name":"p9","version":"1","action":9}]},
 "errors":{"apps":[["A",7],["C",5],["A",9]]}})";

// Follows one answer of the library through both restore lists, then changes its layout number to
// see what depends on it.
TEST(AppRestoreList2, NodesInstallBehaviourAndErrors)
{
	Sandbox sb;
	lay_packages(sb);
	lay_volume(sb);
	repository(sb, 1, "local", R"({"share":"s1"})");
	task(sb, 5, 1);
	app_backup(sb, kRestore);
	// A's own install entry has action 0, hence "skip" and disabled, and its other entry, Dep,
	// becomes a dependency to install. Of A's two errors, 7 and then 9, the later one is shown. C
	// has an error but no application, so it gets a node at the end with its id as its name.
	EXPECT_EQ(data(sb, kAppRestore, 2, "list", R"({"task_id":5})"), parse_json(R"({"app_list":[
		{"id":"A","name":"App A","version":"3.0","is_beta":true,"behavior":"skip","disabled":true,"error_code":9,
		 "depend":{"share_list":["sa"],"app_list":[{"id":"Dep","name":"Dep Pkg","version":"0.9","disabled":false,
		  "behavior":"install"}]}},
		{"id":"B","name":"App B","version":"1.1","is_beta":false,"behavior":"upgrade","disabled":false,
		 "depend":{"share_list":[],"app_list":[]}},
		{"id":"C","name":"C","error_code":5,"behavior":"skip","disabled":true}]})"));
	EXPECT_EQ(sb.read("/var/lib/backup/icon/A-3.0.png"), "IA");
	// Without "app_list" in the request, the last field of the context's journal line is empty.
	// The install list further down passes its two ids there, joined as "A,B".
	EXPECT_NE(sb.read("/var/lib/backup/journal").find("RestoreContext::loadWithoutProgress\t5\t\t\t\t"),
		  std::string::npos);

	// the install list: one package node per entry, behaviour by action
	EXPECT_EQ(data(sb, kAppRestore, 1, "list_install", R"({"task_id":5,"app_list":["A","B"]})"),
		  parse_json(R"({"app_list":[
		{"id":"P0","name":"p0","version":"1","disabled":true,"behavior":"skip"},
		{"id":"P1","name":"p1","version":"1","disabled":false,"behavior":"skip"},
		{"id":"P2","name":"p2","version":"1","disabled":false,"behavior":"install"},
		{"id":"P3","name":"p3","version":"1","disabled":false,"behavior":"reinstall"},
		{"id":"P4","name":"p4","version":"1","disabled":false,"behavior":"upgrade"},
		{"id":"P9","name":"p9","version":"1"}]})"));
	EXPECT_NE(sb.read("/var/lib/backup/journal").find("RestoreContext::loadWithoutProgress\t5\t\t\t\tA,B"),
		  std::string::npos);

	// a version of layout 1: no version, never beta; layout 0 fails
	std::string one = kRestore;
	// The text searched for is 10 characters long and so is its replacement, which leaves the rest
	// of the JSON in place. The later change to 0 has to search for the 1 put in here.
	one.replace(one.find("\"layout\":2"), 10, "\"layout\":1");
	app_backup(sb, one);
	const Json::Value nodes = data(sb, kAppRestore, 2, "list", R"({"task_id":5})")["app_list"];
	EXPECT_EQ(nodes[0u]["version"], "");
	EXPECT_EQ(nodes[0u]["is_beta"], false);
	// With an empty version nothing follows the dash in the icon's file name.
	EXPECT_EQ(sb.read("/var/lib/backup/icon/A-.png"), "IA");
	one.replace(one.find("\"layout\":1"), 10, "\"layout\":0");
	app_backup(sb, one);
	EXPECT_EQ(call(sb, kAppRestore, 2, "list", R"({"task_id":5})"), error(4401));
	EXPECT_TRUE(logged(sb, "get wrong app version"));
}

// Maps the library's error numbers to the answers of the API. Four have an answer of their own;
// 14, 19 and 2 stand for those that fall back to 4401.
TEST(AppRestoreList2, FrameworkErrorsAnswerTheirCodes)
{
	Sandbox sb;
	lay_packages(sb);
	repository(sb, 1, "local", R"({"share":"s1"})");
	task(sb, 5, 1);
	app_backup(sb, kRestore);
	const struct {
		int framework, answer;
	} cases[] = {{13, 4493}, {17, 4484}, {20, 4497}, {21, 4494}, {14, 4401}, {19, 4401}, {2, 4401}};
	int n = 0;
	for (const auto &c : cases) {
		// Each round makes one call of either list function, so round n has to fail call n, and
		// the second fault line reuses the number raised here. A further request inside the loop
		// would put the numbers out of step.
		sb.file("/var/lib/backup/faults", "restoreListApplication " + std::to_string(++n) + " " +
							  std::to_string(c.framework) + "\n");
		EXPECT_EQ(call(sb, kAppRestore, 2, "list", R"({"task_id":5})"), error(c.answer)) << c.framework;
		// the install list answers 4401 whatever the reason
		sb.file("/var/lib/backup/faults", "restoreListInstallApplication " + std::to_string(n) + " " +
							  std::to_string(c.framework) + "\n");
		EXPECT_EQ(call(sb, kAppRestore, 1, "list_install", R"({"task_id":5})"), error(4401)) << c.framework;
	}
	// a task that does not load, a context that does not
	EXPECT_EQ(call(sb, kAppRestore, 2, "list", R"({"task_id":8})"), error(4401));
	// Calls are counted through the journal, so removing it starts the count at 1 again. Otherwise
	// the fault below would name a context load long past and would not strike.
	sb.run({"/bin/rm", "/var/lib/backup/journal"});
	sb.file("/var/lib/backup/faults", "RestoreContext::loadWithoutProgress 1 17\n");
	// Error 17 gives 4484 here as it does in the table above, so a failed context load goes
	// through the same mapping as a failed list.
	EXPECT_EQ(call(sb, kAppRestore, 2, "list", R"({"task_id":5})"), error(4484));
	EXPECT_TRUE(logged(sb, "load context of task id [5] failed"));
}

// Version "v1" of target t1 of repository 1, its /@app/ folder holding entries.
void version_apps(Sandbox &sb, const std::string &entries, const std::string &applications = "[]")
{
	// Both lists are pasted in as JSON arrays: entries is what lies directly in /@app/,
	// applications what lies in its @Application folder. The layout of an image version is read
	// off these folders.
	sb.file("/var/lib/backup/version/1/t1.json",
		R"({"versions":[{"id":"v1","status":1,"time":1,"folders":{"/@app/.":)" + entries +
			R"(,"/@app/@Application":)" + applications + "}}]}",
		0600);
}

// One folder entry for version_apps. The name goes into the JSON without escaping, so it must hold
// no quote or backslash.
std::string dir(const char *name)
{
	return std::string("{\"name\":\"") + name + "\",\"is_dir\":true}";
}

// Without an @Application folder the version counts as layout 1, although kRestore says 2, so the
// application's version is empty. The last request asks for an unknown version while the volume is
// still missing and gets 4401, not 4494: listing the version comes before looking for a volume.
TEST(AppRestoreList2, ImageVersionsOfLayoutOne)
{
	Sandbox sb;
	lay_packages(sb);
	lay_volume(sb);
	repository(sb, 1, "image_local", R"({"remote_volume":"/volume1"})");
	app_backup(sb, kRestore);
	version_apps(sb, "[" + dir("@surveillance") + "," + dir("@mysql") + "," + dir("other") +
				 R"(,{"name":"@photo","is_dir":false}])");
	const std::string request = R"({"repo_id":1,"target_id":"t1","version_id":"v1"})";
	const Json::Value nodes = data(sb, kAppRestore, 2, "list", request)["app_list"];
	EXPECT_EQ(nodes[0u]["version"], "");
	// Folder names become package names in the order listed: "@surveillance" is Vigilarium,
	// "@mysql" is MariaDB. The folder "other" is no application, and "@photo" is left out because
	// it is a file here.
	EXPECT_NE(sb.read("/var/lib/backup/journal").find("restoreListApplication\t1\t\tVigilarium,MariaDB\tenu"),
		  std::string::npos);
	// applications found and no volume for them
	no_volume(sb);
	EXPECT_EQ(call(sb, kAppRestore, 2, "list", request), error(4494));
	// a version that cannot be listed
	EXPECT_EQ(call(sb, kAppRestore, 2, "list", R"({"repo_id":1,"target_id":"t1","version_id":"v9"})"),
		  error(4401));
}

// With an @Application folder the metadata is first downloaded into a temporary folder on a
// volume, and the library then reads it from there. The empty archive makes the fake tools write
// nothing; their status 0 is enough for the download to count as done.
TEST(AppRestoreList2, ImageVersionsOfLayoutTwoDownloadTheMetadata)
{
	Sandbox sb;
	lay_packages(sb);
	lay_volume(sb);
	repository(sb, 1, "image_local", R"({"remote_volume":"/volume1"})");
	app_backup(sb, kRestore);
	version_apps(sb, "[" + dir("@Application") + "]", "[" + dir("A") + "," + dir("B") + "]");
	const ImageToolFakes tools = image_tool_fakes(sb, "");
	const std::string request = R"({"repo_id":1,"target_id":"t1","version_id":"v1"})";
	const Json::Value nodes = data(sb, kAppRestore, 2, "list", request)["app_list"];
	// The three nodes are A and B of the library's answer and C of its errors.
	ASSERT_EQ(nodes.size(), 3u);
	EXPECT_EQ(nodes[0u]["version"], "3.0");
	const auto calls = tools.vexoimgbkp.calls();
	ASSERT_EQ(calls.size(), 1u);
	const std::vector<std::string> &argv = calls[0].argv;
	ASSERT_EQ(argv.size(), 13u);
	const std::string folder = argv[12];
	// rfind with position 0 can match at the very start alone, so this tests for a prefix; what
	// follows "app_" is left open.
	EXPECT_EQ(folder.rfind("/volume1/@apptmp/app_", 0), 0u) << folder;
	EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.begin() + 9),
		  (std::vector<std::string>{"--restore-app", "--overwrite", "--repo-volume", "/volume1", "-t", "t1", "-v",
					    "v1"}));
	const std::string journal = sb.read("/var/lib/backup/journal");
	// The library gets the folder exactly as it was passed to the tool, with "@Application" joined
	// on and no slash added, and the ids in the order of the version's listing.
	EXPECT_NE(journal.find("restoreListApplication\t2\t" + folder + "@Application\tA,B\tenu"), std::string::npos);
	// the temporary folder is gone, and stays while debugging
	EXPECT_FALSE(sb.exists(folder));
	sb.file("/var/lib/backup/app_debug", "");
	data(sb, kAppRestore, 2, "list", request);
	EXPECT_TRUE(sb.exists(tools.vexoimgbkp.calls().back().argv[12]));
	// Must go before the checks further down that the temporary folder is gone, since with this
	// file present it would be kept.
	sb.run({"/bin/rm", "/var/lib/backup/app_debug"});

	// the install list takes its ids from the request
	data(sb, kAppRestore, 1, "list_install", R"({"repo_id":1,"target_id":"t1","version_id":"v1","app_list":["B"]})");
	// The version holds A and B, yet the library is asked about B alone.
	EXPECT_NE(sb.read("/var/lib/backup/journal").find("\tenu\tB\n"), std::string::npos);
	EXPECT_FALSE(sb.exists(tools.vexoimgbkp.calls().back().argv[12]));

	// no volume, a full volume, a failing download
	sb.run({"/bin/rm", "/var/lib/backup/journal"});
	// The journal was just removed, so both counts start at 1. The first request fails at the
	// search for a volume and never reaches the second function; the next one passes the search,
	// now call 2, and fails at call 1 of the path. The third passes both and gets as far as the
	// tool.
	sb.file("/var/lib/backup/faults", "VEXOSearchAppTmpVolume 1 1\nVEXOAppTmpPathGetByVolume 1 28\n");
	EXPECT_EQ(call(sb, kAppRestore, 2, "list", request), error(4494));
	EXPECT_EQ(call(sb, kAppRestore, 2, "list", request), error(4497));
	image_tool_fake(sb, "vexoimgbkp", 1);
	EXPECT_EQ(call(sb, kAppRestore, 2, "list", request), error(4401));
	EXPECT_TRUE(logged(sb, "download_v2_app_meta() failed"));
	// A failed download removes its temporary folder too. The calls are still found through tools
	// because image_tool_fake changes the script of the same program.
	EXPECT_FALSE(sb.exists(tools.vexoimgbkp.calls().back().argv[12]));
	// no applications in the version: an empty list
	version_apps(sb, "[" + dir("@Application") + "]");
	app_backup(sb, R"({"restore":{"layout":2}})");
	// The tool still exits with 1 at this point, so the success shows that a version without
	// applications does not depend on a download.
	EXPECT_EQ(data(sb, kAppRestore, 2, "list", request), parse_json(R"({"app_list":[]})"));
}

// A remote repository is downloaded by img_backup, which is told the task and the version and
// finds the rest through them; vexoimgbkp must stay unused. Three nodes come back although the
// version holds A alone, because they are made from the library's answer.
TEST(AppRestoreList2, RemoteImageVersionsDownloadThroughTheTask)
{
	Sandbox sb;
	lay_packages(sb);
	lay_volume(sb);
	repository(sb, 1, "image_remote", R"({"remote_host":"host-a","remote_volume":"vol"})");
	task(sb, 5, 1);
	app_backup(sb, kRestore);
	version_apps(sb, "[" + dir("@Application") + "]", "[" + dir("A") + "]");
	const ImageToolFakes tools = image_tool_fakes(sb, "");
	EXPECT_EQ(data(sb, kAppRestore, 2, "list", R"({"task_id":5,"version_id":"v1"})")["app_list"].size(), 3u);
	const auto calls = tools.img_backup.calls();
	ASSERT_EQ(calls.size(), 1u);
	const std::vector<std::string> &argv = calls[0].argv;
	ASSERT_EQ(argv.size(), 11u);
	EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.begin() + 7),
		  (std::vector<std::string>{"-R", "overwrite", "-k", "5", "-v", "v1"}));
	EXPECT_EQ(argv[7], "-j");
	EXPECT_EQ(argv[9], "-d");
	EXPECT_EQ(argv[10].rfind("/volume1/@apptmp/app_", 0), 0u) << argv[10];
	EXPECT_FALSE(sb.exists(argv[10]));
	EXPECT_TRUE(tools.vexoimgbkp.calls().empty());
}

TEST(AppIcon, StoredIconOrTheStoreIconThenTheProcessEnds)
{
	Sandbox sb;
	lay_packages(sb);
	sb.file("/var/lib/backup/icon/Zeta-2.1.png", "ZICON", 0644);
	// Runs the host directly and returns its raw output, since the answer is a block of header
	// lines with the path of a file and not JSON.
	const auto icon = [&](const std::string &params) {
		const auto r = sb.run({WEBAPI_RUN, "--plugin", BACKUPAPI_SO, "VEXO.Backup.App", "1", "get_icon", params});
		EXPECT_EQ(r.status, 0) << r.err;
		return r.out;
	};
	// A stored icon may be cached for 2,592,000 seconds, which is 30 days, as its name changes
	// with the version. The store icon below gets 60 seconds, so an icon stored later soon takes
	// its place.
	const std::string stored = "Content-Type: image/jpeg\nCache-Control: max-age=2592000\nX-Sendfile: "
				   "/var/lib/backup/icon/Zeta-2.1.png\n\n";
	EXPECT_EQ(icon(R"({"app_name":"Zeta","app_version":"2.1"})"), stored);
	// neither icon readable: no answer at all
	EXPECT_EQ(icon(R"({"app_name":"Zeta","app_version":"9"})"), "");
	EXPECT_EQ(icon("{}"), "{\"no_answer\":true,\"success\":false}\n");
	// Created this late on purpose: the two requests before it need the store icon to be absent.
	sb.file("/usr/vexo/vexoman/webman/modules/PkgManApp/images/parcelhall_72.png", "STORE", 0644);
	const std::string store = "Content-Type: image/jpeg\nCache-Control: max-age=60\nX-Sendfile: "
				  "/usr/vexo/vexoman/webman/modules/PkgManApp/images/parcelhall_72.png\n\n";
	// All six end at the store icon: no names at all, a version without a stored file, and names
	// or versions holding a slash or "..", which must not lead to another path.
	for (const char *p : {"{}", R"({"app_name":"Zeta","app_version":"9"})", R"({"app_name":"../icon/Zeta-2.1.png"})",
			      R"({"app_name":"Zeta","app_version":"../../icon/Zeta-2.1"})", R"({"app_name":"a/b"})",
			      R"({"app_name":"Ze..ta","app_version":"2.1"})"})
		EXPECT_EQ(icon(p), store) << p;
	EXPECT_NE(sb.read("/var/lib/vexoos/journal").find("PMSLockFile\t/var/lib/backup/icon/Zeta-2.1.png\t0"),
		  std::string::npos);

	// The icon is the answer, not a line of JSON: the requests every handler must withstand
	// give one of the two icons, and nothing else happens.
	HandlerRow row{"VEXO.Backup.App", 1, "get_icon", parse_json(R"({"app_name":"Zeta","app_version":"2.1"})"), {},
		       {"app_name", "app_version"}};
	for (const HandlerVariant &v : handler_variants(row)) {
		// The parameters are sent as indented JSON of several lines, still one argument. Either
		// icon is accepted, because a variant may leave the two names intact or spoil them.
		const std::string out = icon(v.params.toStyledString());
		EXPECT_TRUE(out == stored || out == store) << v.what << ": " << out;
		EXPECT_FALSE(sb.exists("/tmp/p")) << v.what;
	}
}

// Nine of the ten requests; the tenth, get_icon, does not answer in JSON and is tried in the icon
// test above. The values fit what lay_rows prepares: the password "right" and task 5.
std::vector<HandlerRow> app_rows()
{
	return {
		{"VEXO.Backup.App.Backup", 1, "list", parse_json(R"({"node":"app_root"})")},
		{kAppBackup, 2, "list", parse_json("{}")},
		{kAppBackup, 1, "mysql_check", parse_json(R"({"mysql_pwd":"right"})")},
		{kAppBackup, 1, "surveillance_check", parse_json("{}")},
		{kAppRestore, 1, "list", parse_json(R"({"node":"app_root","app_list":[{"name":"mysql"}]})")},
		{kAppRestore, 2, "list", parse_json(R"({"task_id":5})")},
		{kAppRestore, 1, "list_install", parse_json(R"({"task_id":5,"app_list":["A"]})")},
		{kAppRestore, 1, "mysql_check", parse_json(R"({"mysql_pwd":"right"})")},
		{kAppRestore, 1, "surveillance_check", parse_json("{}")},
	};
}

// Prepares a root in which the unspoiled rows find what they need: a writable volume, an enabled
// database whose client accepts "right", and task 5 with its repository. Vigilarium is left
// without its "enabled" file, since the restore's surveillance check would otherwise answer 4417.
void lay_rows(Sandbox &sb)
{
	lay_packages(sb);
	lay_volume(sb);
	sb.file("/var/packages/MariaDB/enabled", "");
	sb.fake("/var/packages/MariaDB/target/usr/bin/mysql").script("[ \"$MYSQL_PWD\" = right ]\n");
	repository(sb, 1, "local", R"({"share":"s1"})");
	task(sb, 5, 1);
	app_backup(sb, kRestore);
	sb.file("/var/lib/backup/icon/Zeta-2.1.png", "ZICON", 0644);
}

HANDLER_ROWS_TEST(AppRows, app_rows, lay_rows);

} // namespace

} // namespace vexo::test::backupapi
