// The whole table as the framework sees it: the module loaded with dlopen, its rows read up to
// the all-zero row and compared with the golden table, then every row called through webapi-run
// in one appliance root (nothing laid in it), once without parameters and once in demo mode,
// each answer compared with its golden line.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "api_rows.hpp"
#include "handler_fixture.hpp"
#include "testkit/sandbox.hpp"
#include "webapi/webapi.hpp"

namespace vexo::test::backupapi {

namespace {

const std::string kNoAnswer = "{\"no_answer\":true,\"success\":false}\n";

std::string ok(const std::string &data)
{
	return "{\"data\":" + data + ",\"success\":true}\n";
}

// What each row answers in an empty appliance root, without parameters and in demo mode (also
// without parameters), in table order. A "*" stands for any text (a task id made at random).
struct Golden {
	std::string plain, demo;
};

const std::vector<Golden> &golden()
{
	const std::string e4400 = error_line(4400), e4401 = error_line(4401), e116 = error_line(116);
	const std::string tasks = ok(R"({"is_backing_up":false,"is_data_restoring":false,"is_restore_cancel":false,)"
				     R"("is_restoring":false,"offset":0,"task_list":[],"total":0})");
	const std::string services =
		ok(R"({"services":[{"id":"user","text":"controlpanel:leaf_user"},{"id":"group","text":"controlpanel:leaf_group"},)"
		   R"({"id":"share","text":"tree:leaf_sharefolder"},{"id":"workgroup","text":"network:wnds_group"},)"
		   R"({"id":"cifs","text":"network:wnds_file_service"},{"id":"afp","text":"network:apple_subject"},)"
		   R"({"id":"nfs","text":"tree:leaf_nfs"},{"id":"ftp","text":"tree:leaf_ftp"},)"
		   R"({"id":"webdav","text":"tree:leaf_webdav"},{"id":"webservice","text":"controlpanel:leaf_service"},)"
		   R"({"id":"snmp","text":"tree:leaf_snmp"},{"id":"homeservice","text":"confbackup:confbkp_home_service"},)"
		   R"({"id":"passwdstrength","text":"passwd:passwd_strength_title"},)"
		   R"({"id":"scheduler","text":"confbackup:confbkp_task_scheduler"},)"
		   R"({"id":"diskreport","text":"confbackup:confbkp_disk_report"}]})");
	const std::string started = ok(R"({"task_id":"confbkp_bkp_*"})");
	const std::string no_restore = "{\"error\":{\"code\":114,\"data\":{\"detail_in_log\":false}},\"success\":false}\n";
	const std::string regions = ok(R"({"region_list":["US","EU","US-WEST","ASIA"]})");
	static const std::vector<Golden> rows = {
		/* 1 */ {ok(R"({"enable":false,"enable_custom_config":false,"rsync_sshd_port":"22"})"),
			 ok(R"({"enable":false,"enable_custom_config":false,"rsync_sshd_port":"22"})")},
		/* 2 */ {ok("null"), e116},
		/* 3 */ {ok(R"({"enable":false})"), ok(R"({"enable":false})")},
		/* 4 */ {error_line(117), e116},
		/* 5 */ {ok(R"({"enable":false})"), ok(R"({"enable":false})")},
		/* 6 */ {ok("null"), e116},
		/* 7 */ {tasks, tasks},
		/* 8-14 */ {e4400, e4400}, {e4400, e4400}, {e4400, e4400}, {e4400, e4400}, {e4400, e4400}, {e4400, e4400},
		{e4400, e4400},
		/* 15 */ {e4400, e4400},
		/* 16 */ {ok(R"({"offset":0,"repo_list":[],"total":0})"), ok(R"({"offset":0,"repo_list":[],"total":0})")},
		/* 17, 18 */ {e4400, e4400}, {e4400, e4400},
		/* 19: no repository named or described */ {e4400, e4400},
		/* 20-29 */ {e4400, e4400}, {e4400, e4400}, {e4400, e4400}, {e4400, e4400}, {e4400, e4400},
		{e4400, e4400}, {e4400, e4400}, {e4400, e4400}, {e4400, e4400}, {e4400, e4400},
		/* 30: no repository described */ {e4400, e4400},
		/* 31-37 */ {e4400, e4400}, {e4400, e4400}, {e4400, e4400}, {e4400, e4400}, {e4400, e4400},
		{e4400, e4400}, {e4400, e4400},
		/* 38: no task, no repository */ {error_line(4437), error_line(4437)},
		/* 39-42 */ {e4400, e4400}, {e4400, e4400}, {e4400, e4400}, {e4400, e4400},
		/* 43: the backup engine that stops running backups is not there */ {e4401, e116},
		/* 44: no restore to cancel */ {ok(R"({"current_stage":""})"), e116},
		/* 45: no restore at all */ {ok(R"({"finish":false})"), ok(R"({"finish":false})")},
		/* 46 */ {e4400, e4400},
		/* 47, 48: no destination to offer candidates: the listings fail */ {e4401, e4401},
		{error_line(4413), error_line(4413)},
		/* 49, 50 */ {e4400, e4400}, {e4400, e4400},
		/* 51 */ {regions, regions},
		/* 52 */ {e4400, e4400},
		/* 53: no icon to send */ {kNoAnswer, kNoAnswer},
		/* 54: not the application root */ {ok("[]"), ok("[]")},
		/* 55: no applications */ {ok("[]"), ok("[]")},
		/* 56: the database package is not enabled; demo mode is refused, as the check stores the
		   password */
		{error_line(4426), e116},
		/* 57: the surveillance package's version is not valid */ {error_line(4412), error_line(4412)},
		/* 58 */ {ok("[]"), ok("[]")},
		/* 59, 60: no task, no repository */ {e4401, e4401}, {e4401, e4401},
		/* 61 */ {error_line(4426), e116},
		/* 62 */ {error_line(4412), error_line(4412)},
		/* 63 */ {services, services},
		/* 64 */ {started, started},
		/* 65: no task id */ {error_line(114), error_line(114)},
		/* 66: no archive to send */ {kNoAnswer, kNoAnswer},
		/* 67-69: no upload, no restore task */ {e4401, e4401}, {e4401, e4401}, {e4401, e4401},
		/* 70: nothing to delete */ {kNoAnswer, kNoAnswer},
		/* 71, 72 */ {e4401, e4401}, {e4401, e4401},
		/* 73: refuses demo mode, as the restore rewrites accounts and settings */ {e4401, e116},
		/* 74 */ {no_restore, no_restore},
		/* 75: no hosts found */ {ok(R"({"host_list":[]})"), e116},
		/* 76, 77: no task, no repository */ {e4400, e4400}, {e4400, e4400},
	};
	return rows;
}

// Whether text matches pattern, where each "*" stands for any text.
bool matches(const std::string &text, const std::string &pattern)
{
	const std::size_t star = pattern.find('*');
	if (star == std::string::npos)
		return text == pattern;
	if (text.compare(0, star, pattern, 0, star) != 0)
		return false;
	const std::string rest = pattern.substr(star + 1);
	for (std::size_t at = star; at <= text.size(); ++at)
		if (matches(text.substr(at), rest))
			return true;
	return false;
}

TEST(BackupApiTable, TheFrameworksWalkFindsTheGoldenRowsUpToTheZeroRow)
{
	void *lib = ::dlopen(BACKUPAPI_SO, RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(lib, nullptr) << ::dlerror();
	const auto get_table = reinterpret_cast<WEBAPI_GET_TABLE>(::dlsym(lib, "GetAPITable"));
	ASSERT_NE(get_table, nullptr);
	const WEBAPI_ENTRY *rows = get_table();
	const std::vector<ApiRow> &want = api_rows();
	ASSERT_EQ(want.size(), 77u);
	std::size_t n = 0;
	std::set<std::string> names;
	std::set<std::pair<std::string, int>> versions;
	std::set<void *> handlers;
	for (; rows[n].szAPI || rows[n].version || rows[n].szMethod || rows[n].handler; ++n) {
		ASSERT_LT(n, want.size()) << "more rows than the golden table";
		const WEBAPI_ENTRY &row = rows[n];
		ASSERT_NE(row.szAPI, nullptr) << "row " << n + 1;
		ASSERT_NE(row.szMethod, nullptr) << "row " << n + 1;
		ASSERT_NE(row.handler, nullptr) << "row " << n + 1;
		const std::string api = row.szAPI;
		EXPECT_EQ(api.rfind("VEXO.Backup.", 0), 0u) << "row " << n + 1;
		EXPECT_EQ(api, "VEXO.Backup." + want[n].api) << "row " << n + 1;
		EXPECT_EQ(row.version, want[n].version) << "row " << n + 1;
		EXPECT_EQ(std::string(row.szMethod), want[n].method) << "row " << n + 1;
		names.insert(api);
		versions.insert({api, row.version});
		handlers.insert(reinterpret_cast<void *>(row.handler));
	}
	EXPECT_EQ(n, 77u);
	EXPECT_EQ(names.size(), 27u);
	EXPECT_EQ(versions.size(), 32u);
	EXPECT_EQ(handlers.size(), 76u);
	EXPECT_EQ(rows[55].handler, rows[60].handler);
	::dlclose(lib);
}

TEST(BackupApiTable, EveryRowAnswersItsGoldenLineWithoutParametersAndInDemoMode)
{
	const std::vector<ApiRow> &rows = api_rows();
	ASSERT_EQ(golden().size(), rows.size());
	testkit::Sandbox sb;
	for (std::size_t i = 0; i < rows.size(); ++i) {
		const ApiRow &row = rows[i];
		const std::string api = "VEXO.Backup." + row.api;
		for (const bool demo : {false, true}) {
			std::vector<std::string> argv = {WEBAPI_RUN, "--plugin", BACKUPAPI_SO};
			if (demo)
				argv.push_back("--demo");
			argv.insert(argv.end(), {api, std::to_string(row.version), row.method});
			const auto r = sb.run(argv);
			EXPECT_EQ(r.status, 0) << r.err;
			const std::string want = demo ? golden()[i].demo : golden()[i].plain;
			EXPECT_TRUE(matches(r.out, want))
				<< "row " << i + 1 << " " << api << " " << row.version << " " << row.method
				<< (demo ? " (demo)" : "") << ": answered " << r.out << " not " << want;
		}
	}
}

} // namespace

} // namespace vexo::test::backupapi
