// The requests every handler must withstand, on the rows of the receiving-service switches and
// the log list, each from an appliance where the request has work to do.
#include <gtest/gtest.h>

#include <string>

#include "handler_fixture.hpp"
#include "testkit/initctl_fake.hpp"

namespace vexo::test::backupapi {

namespace {

using testkit::Sandbox;

// Network backup on, its volume recorded, the older package's server on, the version backup
// daemon off (its job under the initctl stand-in), and one entry in each log.
void lay_appliance(Sandbox &sb)
{
	sb.file("/etc/vexoinfo.conf", "httpport=\"5000\"\nrsync_sshd_port=\"2222\"\n")
		.file("/etc.defaults/vexoinfo.conf", "support_usb_volume=\"yes\"\n")
		.file("/var/lib/vexoos/netbkp", "yes\n")
		.file("/var/lib/vexoos/service/3", "volume=\"/volume1\"\n")
		.file("/usr/vexo/etc/chronobkp/server.conf", "enable_server=\"yes\"\n")
		.file("/usr/vexo/etc/vexoservice.d/img_backupd.cfg",
		      R"({"auto_start": "no", "init_job_map": {"upstart": ["img_backupd"]}})")
		.file("/usr/vexo/etc/vexoservice.d/global.setting", R"({"brand-new-start-stop-job": []})")
		.file("/var/lib/vexoos/log/5.log", "1\t1\t2026/12/01 10:00:00\tvx\tadmin\tBackup task Daily started\n")
		.file("/var/lib/vexoos/log/7.log", "3\t1\t2026/12/05 09:00:00\tvx\tCarol\tNetwork backup denied\n")
		.dir("/etc/init");
	testkit::initctl_job("img_backupd", "stop/waiting", {}, sb.root());
}

// The fixture's appliance with the initctl stand-in that answers the service switches.
void lay_sandbox(Sandbox &sb)
{
	sb.fake("/sbin/initctl").script("case $1 in status|start|stop|reload) ;; *) exit 0;; esac\n" + testkit::kInitctlScript);
	lay_appliance(sb);
}

const std::string kService = "VEXO.Backup.Service.";

// One case for each group of rows: every row runs many requests, each a run of its own.
TEST(BackupApiServiceLogRows, TheSwitchGettersWithstandTheHandlerFixture)
{
	Sandbox sb;
	lay_sandbox(sb);
	for (const char *api : {"NetworkBackup", "ChronoBackup", "VersionBackup"}) {
		HandlerRow get{kService + api, 1, "get", parse_json("{}")};
		expect_handler_row(sb, get, lay_appliance);
	}
}

TEST(BackupApiServiceLogRows, TheNetworkBackupSetterWithstandsTheHandlerFixture)
{
	Sandbox sb;
	lay_sandbox(sb);
	// Only the port is a text; whatever else it holds, it is no port.
	HandlerRow netbkp{kService + "NetworkBackup", 1, "set",
			  parse_json(R"({"enable":true,"rsync_sshd_port":"2200","enable_custom_config":true})")};
	for (Bad bad : {Bad::Shell, Bad::Sql})
		netbkp.codes[bad] = 4400;
	expect_handler_row(sb, netbkp, lay_appliance);
	EXPECT_EQ(answer_line(sb, netbkp, netbkp.good), "{\"data\":null,\"success\":true}\n");
}

TEST(BackupApiServiceLogRows, TheOtherSettersWithstandTheHandlerFixture)
{
	Sandbox sb;
	lay_sandbox(sb);
	HandlerRow chrono{kService + "ChronoBackup", 1, "set", parse_json(R"({"enable":false})")};
	expect_handler_row(sb, chrono, lay_appliance);
	HandlerRow version{kService + "VersionBackup", 1, "set", parse_json(R"({"enable":true})")};
	expect_handler_row(sb, version, lay_appliance);
}

TEST(BackupApiServiceLogRows, TheLogListWithstandsTheHandlerFixture)
{
	Sandbox sb;
	lay_sandbox(sb);
	HandlerRow log{"VEXO.Backup.Log", 1, "list",
		       parse_json(R"({"offset":0,"limit":10,"sort_dir":"ASC","sort_by":"time","filter_keyword":"admin",
				      "filter_date_from":1,"filter_date_to":0,"filter_level":"1,3"})"),
		       {"offset", "limit"}};
	expect_handler_row(sb, log, lay_appliance);
	EXPECT_EQ(answer_line(sb, log, log.good),
		  "{\"data\":{\"error_count\":0,\"info_count\":1,\"log_list\":[{\"event\":\"Backup task Daily started\","
		  "\"level\":\"info\",\"log_type\":\"bkplog\",\"time\":\"2026/12/01 10:00:00\",\"user\":\"admin\"}],"
		  "\"offset\":1,\"total\":1,\"warn_count\":0},\"success\":true}\n");
}

} // namespace

} // namespace vexo::test::backupapi
