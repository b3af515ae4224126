// An opened backup folder in an appliance root with a few accounts, the stand-ins' journal
// on, and the restore's account lists filled by hand as the account restores leave them.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "confbkp_fixture.hpp"
#include "testkit/log_lines.hpp"
#include "testkit/accounts.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/szhash.h"

namespace vexo::test::backup {

// Tests derive from this, fill the open context with restoring() and selecting(), run a restore
// step, and then look at rows(), messages() or journal(). The fills write straight into ctx, so
// they belong after SetUp.
class Settings : public BackupFolder {
protected:
	// As a member it exists before SetUp runs, so messages logged while the backup is opened are
	// captured too.
	testkit::SyslogCapture log{"/dev/log"};
	VEXO_CONFBKP *ctx = nullptr;

	void SetUp() override
	{
		BackupFolder::SetUp();
		std::filesystem::create_directories("/var/lib/vexoos");
		// An empty file means no fault is set until a test calls fail().
		testkit::write_file("/var/lib/vexoos/faults", "");
		testkit::Accounts()
			.passwd("admin", 1024)
			.passwd("guest", 1025)
			.passwd("amy", 1026)
			.passwd("bob", 1027)
			.passwd("amy_1", 1030)
			.group("users", 100)
			.group("dev", 1100, "amy")
			.group("ops", 1101)
			.all_local()
			.lay();
		ctx = open();
		// A fatal failure in SetUp makes gtest skip the test body, so tests can use ctx without a
		// check.
		ASSERT_NE(ctx, nullptr);
	}
	void TearDown() override { close(ctx); }

	// The restore brings back these users (backed-up name, uid) and groups, renamed as given.
	void restoring(std::initializer_list<std::pair<const char *, int>> users,
		       std::initializer_list<std::pair<const char *, int>> groups = {},
		       std::initializer_list<std::pair<const char *, const char *>> renames = {})
	{
		// Call this once per context: a second call would replace the arrays while the counts went
		// on from their old values, past the end of the new arrays.
		ctx->pUserNames = VLIBCSzListAlloc(512);
		// The extra element keeps the array non-null when there are no users.
		ctx->pUserIds = static_cast<int *>(std::calloc(users.size() + 1, sizeof(int)));
		for (const auto &[name, id] : users) {
			// Ids and names share an index, so both must be added in the same order.
			ctx->pUserIds[ctx->userCount++] = id;
			VLIBCSzListPush(&ctx->pUserNames, name);
		}
		// Without groups the group fields stay as open() left them, while the rename map below is
		// made even when it stays empty.
		if (groups.size()) {
			ctx->pGroupNames = VLIBCSzListAlloc(512);
			ctx->pGroupIds = static_cast<int *>(std::calloc(groups.size(), sizeof(int)));
			for (const auto &[name, id] : groups) {
				ctx->pGroupIds[ctx->groupCount++] = id;
				VLIBCSzListPush(&ctx->pGroupNames, name);
			}
		}
		ctx->pUserRename = VLIBCSzHashAlloc(512);
		for (const auto &[from, to] : renames)
			VLIBCSzHashSetValue(&ctx->pUserRename, from, to);
	}
	void selecting(std::initializer_list<const char *> services)
	{
		ctx->pServices = list_of(services);
		VLIBCSzListSortItems(ctx->pServices, 0);
	}
	void sql(const std::string &command) { ASSERT_EQ(SQLCmdExec(ctx, command.c_str(), nullptr), 0) << command; }
	// What the backup database holds, through the sqlite3 tool (the transaction committed).
	std::string rows(const std::string &query)
	{
		// The tool is another process and sees committed data only. The new transaction gives the
		// next call something to commit, so one must be open on entry.
		sql("commit; begin;");
		return sqlite3_tool(db, query);
	}
	std::vector<std::string> messages() { return testkit::unlined(log.records()); }
	bool said(const std::string &line)
	{
		// The whole line must match, in the form unlined() gives it, not just a part.
		const auto m = messages();
		return std::find(m.begin(), m.end(), line) != m.end();
	}
	static std::string state(const char *name)
	{
		const std::string path = std::string("/var/lib/vexoos/") + name;
		// A missing file and an empty one both read as "".
		return testkit::exists(path) ? testkit::read_file(path) : "";
	}
	static std::string journal() { return state("journal"); }
	static void fail(const std::string &function, int nth, const char *code = "0x0B00")
	{
		// Each call overwrites the file, so the latest fault alone is in force; fail("F", 2)
		// writes "F 2 0x0B00".
		testkit::write_file("/var/lib/vexoos/faults", function + " " + std::to_string(nth) + " " + code + "\n");
	}
};

} // namespace vexo::test::backup
