// The system account, login session and shell profile migrations: the registration of every
// built row, and each step run from the real table inside an appliance root with the real sh,
// grep and sed, the account tools faked.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <json-c/json.h>
#include <regex>
#include <sys/stat.h>
#include <algorithm>
#include <string>
#include <vector>

#include "migration_fixture.hpp"
#include "migration_rows.hpp"
#include "migrations/tables.h"

namespace vexo::test::updater {
namespace {

constexpr auto kAll = CONFIG_UPDATE_ALL;

// ---- registration ----

void ExpectTable(const CONFIG_UPDATE_ENTRY *table, const std::vector<MigrationRow> &rows)
{
	// The index outlives the loop because the checks after it look at the entry on which the loop
	// stopped. That entry has a null step and ends the table.
	size_t i = 0;
	for (; table[i].step; i++) {
		// Asserted before the list is indexed, so a table longer than the list stops this helper
		// instead of reading past the end of the vector. A table that is too short is caught by
		// the count after the loop.
		ASSERT_LT(i, rows.size()) << "the table holds more rows than listed";
		SCOPED_TRACE(::testing::Message() << "row " << rows[i].row);
		EXPECT_EQ(table[i].buildnumber, rows[i].build);
		EXPECT_EQ(table[i].event, rows[i].event);
		EXPECT_EQ(table[i].step, rows[i].step);
		// Row numbers must rise strictly. A duplicate or swapped row in the list fails here even
		// when its build, event and step match the table.
		if (i > 0) {
			EXPECT_LT(rows[i - 1].row, rows[i].row);
		}
	}
	EXPECT_EQ(i, rows.size());
	// The end entry has to carry build 0 and the event for all, besides its null step.
	EXPECT_EQ(table[i].buildnumber, 0);
	EXPECT_EQ(table[i].event, CONFIG_UPDATE_ALL);
}

TEST(MigrationTables, HoldExactlyTheListedRowsInRowOrder)
{
	ExpectTable(kConfigUpdateTable, main_rows());
	ExpectTable(kBootEventTable, boot_event_rows());
}

// Counted from the tables themselves, so that a row lost from both the table and the list shows.
TEST(MigrationTables, RowsByEvent)
{
	// The per-event counts add up to the row count: 86 + 9 + 7 = 102 for the main table and 3 + 3
	// + 2 = 8 for the boot-event table. A new row therefore changes two numbers here, its event's
	// count and the total.
	const struct {
		const char *name;
		const CONFIG_UPDATE_ENTRY *table;
		size_t rows;
		std::map<int, int> byEvent;
	} cases[] = {
		{"main", kConfigUpdateTable, 102,
		 {{CONFIG_UPDATE_BEFORE_SERVICE_START, 86}, {CONFIG_UPDATE_BEFORE_NETWORK_START, 9},
		  {CONFIG_UPDATE_ROOT_FS_READY, 7}}},
		{"boot-event", kBootEventTable, 8,
		 {{CONFIG_UPDATE_BEFORE_NETWORK_START, 3}, {CONFIG_UPDATE_BEFORE_SERVICE_START, 3},
		  {CONFIG_UPDATE_BEFORE_SPACE_ASSEMBLE, 2}}},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		std::map<int, int> byEvent;
		size_t n = 0;
		for (; c.table[n].step; n++)
			byEvent[c.table[n].event]++;
		EXPECT_EQ(n, c.rows);
		// Whole maps are compared, so a row under an event that is not listed fails as well as a
		// wrong count.
		EXPECT_EQ(byEvent, c.byEvent);
	}
	// The one place where a lower build follows a higher one.
	EXPECT_EQ(kConfigUpdateTable[17].buildnumber, 3199);
	// The indexes count from zero, so these two entries are rows 18 and 19 in the numbering that
	// the migration tests pass to run_rows.
	EXPECT_EQ(kConfigUpdateTable[18].buildnumber, 3134);
	for (size_t i = 1; kConfigUpdateTable[i].step; i++) {
		// Only the pair of entries 17 and 18 is exempt from the order. Equal builds are allowed
		// elsewhere, since several steps may belong to one build.
		if (i != 18) {
			EXPECT_LE(kConfigUpdateTable[i - 1].buildnumber, kConfigUpdateTable[i].buildnumber) << "row " << i + 1;
		}
	}
	// Boot-event rows all carry build 0, the same number as the end entry, so it is the null step
	// and not the build that ends a walk over this table.
	for (size_t i = 0; kBootEventTable[i].step; i++) {
		EXPECT_EQ(kBootEventTable[i].buildnumber, 0);
	}
}

// ---- system accounts ----

const std::string kAlt = "[A-Za-z]{8}";

// The sandbox's own passwd and group, and a shadow of the same accounts.
const std::string kBasePasswd = "root:x:0:0:root:/root:/bin/sh\nnobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n";
const std::string kBaseGroup = "root:x:0:\nusers:x:100:\nnogroup:x:65534:\n";
const std::string kBaseShadow = "root:$6$salt$hash:19000:0:99999:7:::\nnobody:*:19000:0:99999:7:::\n";

// Puts a backslash before each character that is special in a regular expression, so that literal
// file text can be joined with patterns such as kAlt. In the replacement, $& stands for the
// matched character: "a.b" becomes "a\.b".
std::string Escaped(const std::string &text)
{
	return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// One starting state of the three account files with the state expected after the step. The before
// texts are literal and the after texts are patterns, because a renamed account gets eight random
// letters.
struct AccountCase {
	const char *what;
	std::string passwd, shadow, group;       // before
	std::string passwdAfter, shadowAfter, groupAfter; // regular expressions
	std::vector<std::vector<std::string>> userCalls, groupCalls; // argv, "~" + regex for the new name
};

// Compares the recorded calls in order, argument by argument, with the program path as the first
// argument. An expected argument starting with "~" is a pattern that must match the whole
// argument; others must be equal.
void ExpectCalls(const std::vector<testkit::FakeCall> &calls, const std::vector<std::vector<std::string>> &expected)
{
	ASSERT_EQ(calls.size(), expected.size());
	for (size_t i = 0; i < calls.size(); i++) {
		// Checked before the arguments are indexed; a call with fewer arguments than expected
		// would otherwise be read past its end.
		ASSERT_EQ(calls[i].argv.size(), expected[i].size());
		for (size_t a = 0; a < expected[i].size(); a++) {
			const std::string &e = expected[i][a];
			if (e.starts_with("~"))
				EXPECT_TRUE(std::regex_match(calls[i].argv[a], std::regex(e.substr(1)))) << calls[i].argv[a];
			else
				EXPECT_EQ(calls[i].argv[a], e);
		}
	}
}

TEST(AccountMigration, ServiceAccountScript)
{
	const std::string line = "mysql:x:66:66::/var/services/mysql:/bin/false\n";
	// Already a pattern, with its star escaped by hand, so it is joined as it stands while the
	// passwd and group lines go through Escaped.
	const std::string shadowLine = "mysql:\\*:10933:0:99999:7:::\n";
	const std::string groupLine = "mysql:x:66:\n";
	// The fake tools record their calls but edit nothing, so in the second case the old mysql
	// entries keep their name in the expected files. In the third case the step does the work
	// itself: olddb and dbgrp, which hold id 66, are dropped, and MySQL and MYSQL become mysql
	// plus eight letters. The new lines go on top in every case.
	const AccountCase cases[] = {
		{"a fresh system", kBasePasswd, kBaseShadow, kBaseGroup, Escaped(line + kBasePasswd),
		 shadowLine + Escaped(kBaseShadow), Escaped(groupLine + kBaseGroup), {}, {}},
		{"a user mysql of uid 1026 and a group of gid 70000 renamed through the tools",
		 kBasePasswd + "mysql:x:1026:100::/var/services/homes/mysql:/bin/sh\n", kBaseShadow,
		 kBaseGroup + "mysql:x:70000:\n", Escaped(line + kBasePasswd + "mysql:x:1026:100::/var/services/homes/mysql:/bin/sh\n"),
		 shadowLine + Escaped(kBaseShadow), Escaped(groupLine + kBaseGroup + "mysql:x:70000:\n"),
		 {{"/usr/vexo/sbin/vexouser", "--rename", "mysql", "~mysql" + kAlt}},
		 {{"/usr/vexo/sbin/vexogroup", "--rename", "mysql", "~mysql" + kAlt}}},
		{"the ids taken by others and the name in other case renamed in place",
		 kBasePasswd + "olddb:x:66:66::/x:/bin/sh\nMySQL:x:500:100::/y:/bin/sh\n",
		 kBaseShadow + "MySQL:!:19000:0:99999:7:::\n", kBaseGroup + "dbgrp:x:66:a,b\nMYSQL:x:600:\n",
		 Escaped(line + kBasePasswd) + "mysql" + kAlt + Escaped(":x:500:100::/y:/bin/sh\n"),
		 shadowLine + Escaped(kBaseShadow) + "mysql" + kAlt + Escaped(":!:19000:0:99999:7:::\n"),
		 Escaped(groupLine + kBaseGroup) + "mysql" + kAlt + ":x:600:\n", {}, {}},
		{"only the shadow line missing", line + kBasePasswd, kBaseShadow, groupLine + kBaseGroup,
		 Escaped(line + kBasePasswd), shadowLine + Escaped(kBaseShadow), Escaped(groupLine + kBaseGroup), {}, {}},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		MigrationFixture fx;
		auto &user = fx.sb.fake("/usr/vexo/sbin/vexouser");
		auto &group = fx.sb.fake("/usr/vexo/sbin/vexogroup");
		fx.lay({{"/etc/passwd", c.passwd}, {"/etc/shadow", c.shadow, 0600}, {"/etc/group", c.group}});
		fx.touch_dir("/tmp");
		EXPECT_EQ(fx.run_rows({43}), 0);
		// The last field of a row marks its text as a pattern. The backups must hold the texts
		// from before the step, and the shadow backup must be as closed as shadow itself, mode
		// 0600.
		fx.expect_after({{"/etc/passwd", c.passwdAfter, 0644, 0, 0, true},
				 {"/etc/shadow", c.shadowAfter, 0600, 0, 0, true},
				 {"/etc/group", c.groupAfter, 0644, 0, 0, true},
				 {"/etc/passwd.bak", Escaped(c.passwd), 0644, 0, 0, true},
				 {"/etc/shadow.bak", Escaped(c.shadow), 0600, 0, 0, true},
				 {"/etc/group.bak", Escaped(c.group), 0644, 0, 0, true}});
		ExpectCalls(user.calls(), c.userCalls);
		ExpectCalls(group.calls(), c.groupCalls);
		// A second run finds the account in place and changes nothing.
		EXPECT_EQ(fx.run_rows({43}), 0);
		fx.expect_after({});
		// The fake keeps its calls from both runs, so an unchanged count means that the second run
		// renamed nobody.
		EXPECT_EQ(user.calls().size(), c.userCalls.size());
	}
}

TEST(AccountMigration, PostgresAndHttpAccounts)
{
	MigrationFixture fx;
	auto &user = fx.sb.fake("/usr/vexo/sbin/vexouser");
	// The user web has primary group 1023, the id that the http group is about to take. Its line
	// is expected to move to group 99, that of the new nobody, so that it does not end up in the
	// http group.
	fx.lay({{"/etc/passwd", kBasePasswd + "web:x:1030:1023::/home/web:/bin/sh\n"},
		{"/etc/shadow", kBaseShadow, 0600},
		{"/etc/group", kBaseGroup},
		{"/etc/group_desc", "users:Default group\n"}});
	fx.touch_dir("/tmp");
	EXPECT_EQ(fx.run_rows({42, 51}), 0);
	// Each account is put on top of the file, which is why postgres stands below http and nobody.
	// The old nobody keeps its name in passwd because the faked tool edits nothing, while its
	// shadow line is renamed by the step itself. The backups may hold any text here; only their
	// presence, mode and owner are checked.
	fx.expect_after(
		{{"/etc/passwd",
		  Escaped("nobody:x:99:99::/:/bin/false\nhttp:x:1023:1023::/var/services/web:/bin/false\n"
			  "postgres:x:55:55::/var/services/pgsql:/bin/sh\n"
			  "root:x:0:0:root:/root:/bin/sh\nnobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n"
			  "web:x:1030:99::/home/web:/bin/sh\n"),
		  0644, 0, 0, true},
		 {"/etc/shadow",
		  Escaped("nobody:*:10933:0:99999:7:::\nhttp:*:10933:0:99999:7:::\npostgres:*:10933:0:99999:7:::\n"
			  "root:$6$salt$hash:19000:0:99999:7:::\n") +
			  "nobody" + kAlt + Escaped(":*:19000:0:99999:7:::\n"),
		  0600, 0, 0, true},
		 {"/etc/group", Escaped("nobody:x:99:\nhttp:x:1023:\npostgres:x:55:\n" + kBaseGroup), 0644, 0, 0, true},
		 {"/etc/group_desc", "users:Default group\nhttp:System default group for Web services\n"},
		 {"/etc/passwd.bak", R"([\s\S]*)", 0644, 0, 0, true},
		 {"/etc/shadow.bak", R"([\s\S]*)", 0600, 0, 0, true},
		 {"/etc/group.bak", R"([\s\S]*)", 0644, 0, 0, true}});
	// nobody of uid 65534 holds the name: renamed through the user tool.
	ExpectCalls(user.calls(), {{"/usr/vexo/sbin/vexouser", "--rename", "nobody", "~nobody" + kAlt}});
}

TEST(AccountMigration, SmmspMembersWithoutRsync)
{
	// Member names are compared without regard to case, and the commas go with them:
	// "RSYNC,mail,Rsync,news" leaves "mail,news", and a lone "rsync" leaves an empty list.
	const struct {
		std::string line, after;
	} cases[] = {
		{"smmsp:x:25:rsync,mail", "smmsp:x:25:mail"},
		{"smmsp:x:25:mail,rsync", "smmsp:x:25:mail"},
		{"smmsp:x:25:RSYNC,mail,Rsync,news", "smmsp:x:25:mail,news"},
		{"smmsp:x:25:rsync", "smmsp:x:25:"},
		{"smmsp:x:25:", "smmsp:x:25:"},
		{"Smmsp:x:25:rsync,mail", "Smmsp:x:25:rsync,mail"}, // another group: the name is exact
		// A line longer than any fixed buffer is read whole.
		{"smmsp:x:25:rsync," + std::string(3000, 'm'), "smmsp:x:25:" + std::string(3000, 'm')},
	};
	for (auto &c : cases) {
		// Shortened so that the line with 3000 letters does not flood the trace.
		SCOPED_TRACE(c.line.substr(0, 40));
		MigrationFixture fx;
		// The group file keeps its owner and mode; the rsync secrets end root's alone.
		fx.lay({{"/etc/group", "root:x:0:\n" + c.line + "\nrsync:x:1025:rsync\n", 0640, 0, 42},
			{"/etc/rsyncd.secrets", "rsync:secret\n", 0644, 1000, 100}});
		EXPECT_EQ(fx.run_rows({90}), 0);
		// The rsync group's own line still lists rsync: the member is taken out of smmsp alone.
		fx.expect_after({{"/etc/group", "root:x:0:\n" + c.after + "\nrsync:x:1025:rsync\n", 0640, 0, 42},
				 {"/etc/rsyncd.secrets", "rsync:secret\n", 0600, 0, 0}});
	}
}

TEST(AccountMigration, RsyncUserEntry)
{
	// Two fields change independently. A home of "/" becomes /var/services/homes/ plus the name as
	// it is spelled in the file, and a shell of /bin/sh becomes /sbin/nologin; other homes and
	// shells stay. The name matches in any case but only as a whole, so rsyncd is left alone.
	const struct {
		std::string line, after;
	} cases[] = {
		{"rsync:x:1025:100::/:/bin/sh", "rsync:x:1025:100::/var/services/homes/rsync:/sbin/nologin"},
		{"RSYNC:x:1025:100:desc:/:/bin/bash", "RSYNC:x:1025:100:desc:/var/services/homes/RSYNC:/bin/bash"},
		{"rsync:x:1025:100::/home/r:/bin/sh", "rsync:x:1025:100::/home/r:/sbin/nologin"},
		{"rsync:x:1025:100::/home/r:/bin/false", "rsync:x:1025:100::/home/r:/bin/false"},
		{"rsyncd:x:1026:100::/:/bin/sh", "rsyncd:x:1026:100::/:/bin/sh"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.line);
		MigrationFixture fx;
		fx.lay({{"/etc/passwd", kBasePasswd + c.line + "\n"}});
		EXPECT_EQ(fx.run_rows({85}), 0);
		fx.expect_after({{"/etc/passwd", kBasePasswd + c.after + "\n"}});
	}
}

// A line whose fields end early fails the step; the file stays as it was and no temporary is left.
TEST(AccountMigration, ShortAccountLinesFailUntouched)
{
	// The message names the last field that was found without a colon after it. "smmsp:x" ends in
	// the password, so it reports pass, and "rsync:x:1025:100::/" ends in the home, so it reports
	// home.
	const struct {
		int row;
		const char *file, *line, *message;
	} cases[] = {
		{90, "/etc/group", "smmsp:x", "accounts.cpp:N Failed to find ':' pass"},
		{90, "/etc/group", "smmsp:x:25", "accounts.cpp:N Failed to find ':' gid"},
		{85, "/etc/passwd", "rsync:x:1025:100", "accounts.cpp:N Failed to find ':' gid"},
		{85, "/etc/passwd", "rsync:x:1025:100::/", "accounts.cpp:N Failed to find ':' home"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.line);
		MigrationFixture fx;
		fx.lay({{c.file, std::string("root:x:0:\n") + c.line + "\n", 0644}});
		EXPECT_EQ(fx.run_rows({c.row}), 1);
		// An empty expectation covers the whole root, so a leftover temporary beside the account
		// file would fail here too.
		fx.expect_after({});
		const auto log = fx.log();
		EXPECT_NE(std::find(log.begin(), log.end(), c.message), log.end());
	}
}

// A rewrite that cannot be written or put in place fails the step and leaves the file as it was,
// without a temporary or update file beside it.
TEST(MigrationRewrite, FailuresLeaveTheFileUntouched)
{
	const std::string session = "/usr/vexo/etc/private/session/current.users";
	// The faults strike at different stages of a rewrite: writing the new content, flushing it,
	// and renaming it over the real file. The account files use a temporary whose name starts with
	// the file's own name and a dot, the session file one ending in .update.
	const struct {
		int row;
		std::string file, bytes, fault;
	} cases[] = {
		{90, "/etc/group", "smmsp:x:25:rsync,mail\n", "fail rename 1 EIO path=/etc/group\n"},
		{90, "/etc/group", "smmsp:x:25:rsync,mail\n", "fail write 1 ENOSPC path=/etc/group.\n"},
		{85, "/etc/passwd", "rsync:x:1025:100::/:/bin/sh\n", "fail fsync 1 EIO path=/etc/passwd.\n"},
		{59, session, "{\"remember\":\"1\"}\n", "fail write 1 ENOSPC path=current.users.update\n"},
		{59, session, "{\"remember\":\"1\"}\n", "fail rename 1 EIO path=current.users\n"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.fault);
		MigrationFixture fx;
		fx.lay({{c.file, c.bytes, 0640}});
		// The session step may create its lock file. Laying it beforehand keeps it from showing up
		// as a change in the empty expectation below.
		if (c.row == 59)
			fx.lay({{session + ".lock", ""}});
		fx.sb.kemu(c.fault);
		EXPECT_EQ(fx.run_rows({c.row}), 1);
		fx.expect_after({});
	}
}

// The hash gives way to "*", which no password can match. The ageing fields after it and the other
// accounts stay as they were.
TEST(AccountMigration, RootPasswordLocked)
{
	MigrationFixture fx;
	fx.lay({{"/etc/shadow", kBaseShadow, 0600}});
	EXPECT_EQ(fx.run_rows({54}), 0);
	fx.expect_after({{"/etc/shadow", "root:*:19000:0:99999:7:::\nnobody:*:19000:0:99999:7:::\n", 0600}});
}

// sed fails after spoiling the file: the copy is put back and stays beside it; the step still
// reports success.
TEST(AccountMigration, FailedSedLeavesShadowAsItWas)
{
	MigrationFixture fx;
	// The fake ignores what it is asked to do and overwrites its third argument, which is the file
	// being edited, before it fails. The step can then only pass by restoring its copy.
	fx.sb.fake("/bin/sed").script("echo spoiled > \"$3\"; exit 4\n");
	fx.lay({{"/etc/shadow", kBaseShadow, 0600}});
	EXPECT_EQ(fx.run_rows({54}), 0);
	// The pattern allows one kind of extra file, shadow plus a numeric suffix, and the matching
	// paths are returned. Allowing a file does not require it, hence the count that follows.
	const auto copies = fx.expect_after({}, {}, {R"(/etc/shadow\.[0-9]+)"});
	ASSERT_EQ(copies.size(), 1u);
	EXPECT_EQ(fx.sb.read(copies[0]), kBaseShadow);
}

TEST(AccountMigration, CMSAccountRenamedWhenPresent)
{
	for (int present : {0, 1}) {
		MigrationFixture fx;
		// The exit status of the tool's --get tells the step whether the account exists: 0 means
		// present, 1 means absent. Absence is no failure, so the step returns 0 both ways.
		auto &user = fx.sb.fake("/usr/vexo/sbin/vexouser").reply(present ? 0 : 1);
		EXPECT_EQ(fx.run_rows({38}), 0);
		// The query comes first in both cases, and the rename follows only when it succeeded. The
		// new name here is the old one plus a dot and digits, unlike the eight letters given to
		// the service accounts.
		std::vector<std::vector<std::string>> calls = {{"/usr/vexo/sbin/vexouser", "--get", "VexolithCMS"}};
		if (present)
			calls.push_back({"/usr/vexo/sbin/vexouser", "--rename", "VexolithCMS", "~VexolithCMS\\.[0-9]+"});
		ExpectCalls(user.calls(), calls);
	}
}

// The boot scripts' root_fs_ready event from build 4986: /root gets mode 0700; without /root the
// step fails, the run goes on and the exit status is 255.
TEST(AccountMigration, RootDirModeAtRootFsReady)
{
	for (bool missing : {false, true}) {
		SCOPED_TRACE(missing ? "no /root" : "/root");
		MigrationFixture fx;
		fx.lay({{"/tmp/VERSION", "majorversion=\"5\"\nbuildnumber=\"4986\"\n"}});
		if (missing)
			std::filesystem::remove(fx.sb.host("/root"));
		else
			fx.sb.dir("/root", 0755);
		// Runs the updater by its command line instead of through run_rows, so that the choice of
		// rows by event and build and the process's own exit status are covered too.
		const auto r = fx.sb.run({UPDATER_PATH, "-c", "root_fs_ready", "-p", "/tmp/VERSION"});
		const auto log = fx.log();
		const bool failed = std::find(log.begin(), log.end(), "migration.cpp:N failed to exec 4986") != log.end();
		EXPECT_EQ(r.status, missing ? 255 : 0);
		EXPECT_EQ(failed, missing);
		// Logged with and without /root: a failed step does not keep the run from reporting the
		// version.
		EXPECT_NE(std::find(log.begin(), log.end(), "migration.cpp:N update config for version: 4986"), log.end());
		if (!missing) {
			struct stat st;
			ASSERT_EQ(::stat(fx.sb.host("/root").c_str(), &st), 0);
			// The mask keeps the permission, set-id and sticky bits and drops the file type, so
			// nothing beyond 0700 may be set.
			EXPECT_EQ(st.st_mode & 07777, 0700u);
		}
	}
	// In a selection, the rows after the failed one still run.
	MigrationFixture fx;
	std::filesystem::remove(fx.sb.host("/root"));
	fx.lay({{"/etc/vexoinfo.conf", "x=\"1\"\n"}});
	// Row 98 is the step that needs /root, and row 87 adds the password setting. The status is 1
	// although row 87 did its work, so one failure marks the whole selection.
	EXPECT_EQ(fx.run_rows({98, 87}, 4000), 1);
	fx.expect_after({{"/etc/vexoinfo.conf", "x=\"1\"\nstrong_password_enable=\"no\"\n"}});
}

// ---- login settings, sessions, profile ----

const std::string kSessions = "/usr/vexo/etc/private/session/current.users";

TEST(LoginMigration, SecurityDefaultsOnlyWhenUnset)
{
	// In the second case autoblock_attempts alone is set, and the other two autoblock keys are
	// still not added: that one key decides for all three. strong_password_enable is decided by
	// itself.
	const struct {
		std::string before, after;
	} cases[] = {
		{"a=\"1\"\n", "a=\"1\"\nautoblock_attempts=\"0\"\nautoblock_attempt_min=\"0\"\nautoblock_expriedday=\"0\"\n"
			      "strong_password_enable=\"no\"\n"},
		{"strong_password_enable=\"yes\"\nautoblock_attempts=\"5\"\n",
		 "strong_password_enable=\"yes\"\nautoblock_attempts=\"5\"\n"},
	};
	for (auto &c : cases) {
		MigrationFixture fx;
		fx.lay({{"/etc/vexoinfo.conf", c.before}});
		EXPECT_EQ(fx.run_rows({86, 87}), 0);
		fx.expect_after({{"/etc/vexoinfo.conf", c.after}});
		EXPECT_EQ(fx.run_rows({86, 87}), 0);
		fx.expect_after({});
	}
}

// The session file's lines after a rewrite: changed records as JSON values, the rest as text.
void ExpectSessions(MigrationFixture &fx, const std::vector<std::pair<std::string, bool>> &lines)
{
	const std::string text = fx.sb.read(kSessions);
	std::vector<std::string> got;
	// Splits the text at line ends. A final line without one is taken to the end of the text, and
	// a trailing line end gives no empty last entry: "a\nb\n" gives "a" and "b".
	for (size_t pos = 0; pos < text.size();) {
		const size_t eol = text.find('\n', pos);
		got.push_back(text.substr(pos, eol - pos));
		pos = eol == std::string::npos ? text.size() : eol + 1;
	}
	ASSERT_EQ(got.size(), lines.size()) << text;
	for (size_t i = 0; i < got.size(); i++) {
		// An untouched record must come back byte for byte, with its own spacing. A changed one
		// has been written out again, so only its value is compared.
		if (!lines[i].second) {
			EXPECT_EQ(got[i], lines[i].first);
			continue;
		}
		json_object *want = json_tokener_parse(lines[i].first.c_str());
		json_object *have = json_tokener_parse(got[i].c_str());
		// The parser gives null for text it cannot read, so that is tested first. A plain
		// expectation is used so that both objects are still released below.
		EXPECT_TRUE(have && json_object_equal(want, have)) << got[i];
		json_object_put(want);
		json_object_put(have);
	}
	struct stat st;
	ASSERT_EQ(::stat(fx.sb.host(kSessions).c_str(), &st), 0);
	// The file is laid with mode 0644, so the rewrite has to tighten it, even when the one good
	// record is unchanged.
	EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(LoginMigration, SessionRecords)
{
	const std::string longName(1500, 'u');
	// Row 59 derives a missing duration from remember and app: remember "0" gives "0", and "1"
	// gives "-1" for VEXO.CMS and "43200" for another app or none. An existing duration, or no
	// remember at all, leaves the record alone. Row 65 changes the app only when the name is
	// VexolithCMS and the duration "-1".
	const struct {
		int row;
		std::string line, after; // after empty: the line is kept as read
	} cases[] = {
		{59, R"({"remember":"1","app":"VEXO.CMS"})", R"({"remember":"1","app":"VEXO.CMS","duration":"-1"})"},
		{59, R"({"remember":"1"})", R"({"remember":"1","duration":"43200"})"},
		{59, R"({"remember":"1","app":"VEXO.Desktop"})", R"({"remember":"1","app":"VEXO.Desktop","duration":"43200"})"},
		{59, R"({"remember":"0","app":"VEXO.CMS"})", R"({"remember":"0","app":"VEXO.CMS","duration":"0"})"},
		{59, R"({ "remember": "1", "duration": "600" })", ""},
		{59, R"({"name":"admin"})", ""},
		// A record longer than a kilobyte is one record still.
		{59, R"({"name":")" + longName + R"(","remember":"1"})",
		 R"({"name":")" + longName + R"(","remember":"1","duration":"43200"})"},
		{65, R"({"name":"VexolithCMS","duration":"-1","app":"VEXO.CMS.Client"})",
		 R"({"name":"VexolithCMS","duration":"-1","app":"VEXO.CMS.Client.Machine"})"},
		{65, R"({"name":"VexolithCMS","duration":"-1","app":"VEXO.CMS.Client.Administrator"})",
		 R"({"name":"VexolithCMS","duration":"-1","app":"VEXO.CMS.Client.Machine"})"},
		{65, R"({"name":"VexolithCMS","duration":"600","app":"VEXO.CMS.Client"})", ""},
		{65, R"({"name":"admin","duration":"-1","app":"VEXO.CMS.Client"})", ""},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.line.substr(0, 60));
		MigrationFixture fx;
		// Lines that are not JSON objects are dropped.
		fx.lay({{kSessions, "not json\n" + c.line + "\n[1,2]\n{\"a\":\"1\"} trailing\n", 0644}});
		EXPECT_EQ(fx.run_rows({c.row}), 0);
		ExpectSessions(fx, {{c.after.empty() ? c.line : c.after, !c.after.empty()}});
		const std::string once = fx.sb.read(kSessions);
		// A second run changes nothing.
		EXPECT_EQ(fx.run_rows({c.row}), 0);
		EXPECT_EQ(fx.sb.read(kSessions), once);
		EXPECT_FALSE(fx.sb.exists(kSessions + ".update"));
	}
}

TEST(LoginMigration, NoSessionFileNothingCreated)
{
	MigrationFixture fx;
	// The folder exists, so the missing file alone must make both steps do nothing and succeed.
	fx.sb.dir("/usr/vexo/etc/private/session");
	fx.touch_dir("/usr/vexo/etc/private/session");
	EXPECT_EQ(fx.run_rows({59, 65}), 0);
	// The lock file is the login service's and may be made; nothing else.
	fx.expect_after({}, {}, {R"(.*/current\.users\.lock)"});
	EXPECT_FALSE(fx.sb.exists(kSessions));
}

TEST(LoginMigration, ProfileLocaleAndReset)
{
	MigrationFixture fx;
	// The existing LC_ALL line is to be replaced where it stands, with LANG added after it, rather
	// than a second LC_ALL being appended.
	fx.lay({{"/etc/profile", "PATH=/bin\nexport LC_ALL=C\n"}});
	EXPECT_EQ(fx.run_rows({50}), 0);
	fx.expect_after({{"/etc/profile", "PATH=/bin\nexport LC_ALL=en_US.UTF-8\nexport LANG=en_US.UTF-8\n"}});
	EXPECT_EQ(fx.run_rows({50}), 0);
	fx.expect_after({});

	// The reset: the default profile back, admin's own gone, and the preload list removed, so that
	// programs started afterwards in this root run without the kernel emulation.
	MigrationFixture reset;
	reset.lay({{"/etc.defaults/profile", "PATH=/usr/bin\n"},
		   {"/etc/profile", "PATH=/bin\n"},
		   {"/var/services/homes/admin/.profile", "alias x=y\n"}});
	// Counts the emulation library's lines in the memory map of the grep process itself, which
	// shows whether a newly started program has it loaded.
	const std::string maps = "grep -c " + testkit::kemu_library() + " /proc/self/maps";
	// Checked before the reset as well; otherwise the zero afterwards would prove nothing.
	EXPECT_NE(reset.sb.run({"/bin/sh", "-c", maps}).out, "0\n");
	EXPECT_EQ(reset.run_rows({66}), 0);
	reset.expect_after({{"/etc/profile", "PATH=/usr/bin\n"}},
			   {"/etc/ld.so.preload", "/var/services/homes/admin/.profile"});
	EXPECT_EQ(reset.sb.run({"/bin/sh", "-c", maps}).out, "0\n");
}

} // namespace
} // namespace vexo::test::updater
