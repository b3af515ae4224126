// The backup database and the context over it: the schema as SQLite reports it, rows that
// become durable at close, command lists that stop at the first failure, values that stay
// values whatever they hold, queries, and the checks a restore database must pass.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "confbkp_fixture.hpp"
#include "testkit/log_lines.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/tempdir.hpp"
#include "util/sqlite.hpp"
#include "vexocore/error.h"
#include "vexocore/szhash.h"

namespace vexo::test::backup {

namespace {

using Database = BackupFolder;

// Every table with its columns as "name type", in creation order.
const std::vector<std::pair<std::string, std::string>> kSchema = {
	{"conf_info_tb", "key TEXT,value TEXT"},
	{"confbkp_user_tb", "name TEXT,uid INTEGER,gid INTEGER,description TEXT,mail TEXT,passwd TEXT,LMPW TEXT,"
			    "NTPW TEXT,disallowChPasswd INTEGER,expire INTEGER,authType INTEGER"},
	{"confbkp_group_tb", "name TEXT,gid INTEGER,description TEXT"},
	{"confbkp_group_member_list_tb", "group_name TEXT,member_name TEXT"},
	{"confbkp_group_bandwidth_table", "user_name TEXT,protocol_type INTEGER,state INTEGER,upload_rate INTEGER,"
					  "download_rate INTEGER,upload_rate2 INTEGER,download_rate2 INTEGER,"
					  "schedule_plan TEXT"},
	{"confbkp_storage_report_table", "profile TEXT,json_config TEXT"},
	{"confbkp_scheduler_table", "id TEXT,json_config TEXT"},
	{"confbkp_share_tb", "share_name TEXT,description TEXT,path TEXT,notHideShare INTEGER,ShareStatus INTEGER,"
			     "FTPPrivilege INTEGER,fType INTEGER,EncKeyLen INTEGER,acl_archive INTEGER,acl TEXT,"
			     "acl_size INTEGER"},
	{"confbkp_share_privilege_id_tb", "share_name TEXT,user_or_group TEXT,id INTEGER,name TEXT,privilege TEXT"},
	{"confbkp_share_nfs_rule_tb", "share_path TEXT,host TEXT,privilege INTEGER,root_squash INTEGER,sync INTEGER,"
				      "insecure INTEGER,sys INTEGER,krb5 INTEGER,krb5i INTEGER,krb5p INTEGER"},
	{"confbkp_app_advanced_privilege_tb", "Type INTEGER,ID INTEGER,App varchar(50),AllowIP TEXT,DenyIP TEXT"},
	{"confbkp_app_privilege_tb", "user_name TEXT,app_name TEXT"},
	{"confbkp_app_privilege_uid_tb", "user_name TEXT,uid INTEGER,app_name TEXT"},
	{"confbkp_user_quota_tb", "user_name TEXT,volume INTEGER,quota INTEGER"},
	{"confbkp_user_bandwidth_table", "user_name TEXT,protocol_type INTEGER,state INTEGER,upload_rate INTEGER,"
					 "download_rate INTEGER,upload_rate2 INTEGER,download_rate2 INTEGER,"
					 "schedule_plan TEXT"},
	{"confbkp_vhost_tb", "folder TEXT,host TEXT,protocal INTEGER,port INTEGER"},
	{"confbkp_nfs_idmap_tb", "key TEXT,value TEXT"},
	{"confbkp_config_tb", "key TEXT,value TEXT"},
};

// Asks the sqlite3 tool, which opens the file on its own, so rows and tables still inside an open
// context's transaction do not show. Ordering by rowid gives creation order, and the answer is the
// names joined by commas with the tool's newline at the end.
std::string tables_of(const std::string &db)
{
	return sqlite3_tool(db, "select group_concat(name, ',') from (select name from sqlite_master "
				"where type='table' order by rowid)");
}

// The expectations come from kSchema, so a change of the schema needs the same change there. The
// second half shows the one unique constraint at work on a real row.
TEST_F(Database, HoldsTheEighteenTablesWithTheirColumnsAndOneUniqueConstraint)
{
	std::string names;
	// The loop checks the columns of a table and also builds the comma-joined list of names.
	// Comparing that list with tables_of afterwards makes an extra table, a lost one or another
	// order fail too.
	for (auto &[table, columns] : kSchema) {
		names += (names.empty() ? "" : ",") + table;
		EXPECT_EQ(sqlite3_tool(db, "select group_concat(name || ' ' || type, ',') from pragma_table_info('" + table +
						   "') where pk = 0"),
			  columns + "\n")
			<< table;
	}
	EXPECT_EQ(tables_of(db), names + "\n");
	// Stated as a number of its own, because a table taken out of both the schema and kSchema
	// would pass the comparison above.
	EXPECT_EQ(kSchema.size(), 18u);
	// One index, the unique constraint's, and no row anywhere.
	EXPECT_EQ(sqlite3_tool(db, "select tbl_name from sqlite_master where type='index'"),
		  "confbkp_app_advanced_privilege_tb\n");
	// The inner select stands for one name only because the check before it found a single index.
	// SQLite chooses that name itself, so it is looked up and not written out here.
	EXPECT_EQ(sqlite3_tool(db, "select group_concat(name) from pragma_index_info((select name from sqlite_master "
				   "where type='index'))"),
		  "Type,ID,App\n");
	EXPECT_EQ(sqlite3_tool(db, "select count(*) from conf_info_tb"), "0\n");
	EXPECT_EQ(std::to_string(::access(dir.c_str(), F_OK)), "0");
	struct stat st {};
	ASSERT_EQ(::stat(dir.c_str(), &st), 0);
	// The mask drops the file type and keeps the permission, setuid, setgid and sticky bits, so
	// 0700 means access for the owner alone and no special bit.
	EXPECT_EQ(st.st_mode & 07777, 0700u);

	VEXO_CONFBKP *ctx = open();
	ASSERT_NE(ctx, nullptr);
	// Run twice unchanged: the first run stores the row, the second repeats its Type, ID and App
	// and meets the constraint.
	const char *insert = "insert into confbkp_app_advanced_privilege_tb values(0, 1026, 'SYNO.Desktop', '', '')";
	EXPECT_EQ(SQLCmdExec(ctx, insert, nullptr), 0);
	char *err = nullptr;
	// A failed statement comes back as the negated SQLite result code, and the message is handed
	// out through the last argument.
	EXPECT_EQ(SQLCmdExec(ctx, insert, &err), -SQLITE_CONSTRAINT);
	EXPECT_STREQ(err, "UNIQUE constraint failed: confbkp_app_advanced_privilege_tb.Type, "
			  "confbkp_app_advanced_privilege_tb.ID, confbkp_app_advanced_privilege_tb.App");
	// The message belongs to the caller and goes back to SQLite's own allocator, not to free.
	sqlite3_free(err);
	close(ctx);
}

// Uses no backup folder fixture, since the subject is how the folder and the file come into being.
// The return value is -1 for each failure, so the log records below are what tells the causes
// apart.
TEST(DatabaseCreate, FailsWithoutAPathOrAFolderToHoldIt)
{
	testkit::SyslogCapture log("/dev/log");
	EXPECT_EQ(DbCreate(nullptr), -1);
	EXPECT_EQ(DbCreate("/tmp/a/b/_Vexo_ConfBkp.db"), -1); // one level of folder only
	// A regular file stands where the folder should be, which gives another message than a folder
	// that cannot be made.
	testkit::write_file("/tmp/file", "x");
	EXPECT_EQ(DbCreate("/tmp/file/_Vexo_ConfBkp.db"), -1);
	// The folder /tmp is there already, so both calls get past the folder step. The second one
	// then fails on the schema itself.
	ASSERT_EQ(DbCreate("/tmp/x.db"), 0);
	EXPECT_EQ(DbCreate("/tmp/x.db"), -1); // the schema is made once
	const auto r = log.records();
	EXPECT_TRUE(testkit::logged(r, "confbkp_db.cpp", "Parameter error"));
	EXPECT_TRUE(testkit::logged(r, "file.cpp", "mkdir [/tmp/a/b] failed, err=[2/No such file or directory]"));
	EXPECT_TRUE(testkit::logged(r, "file.cpp", "[/tmp/file] is not directory"));
	EXPECT_TRUE(testkit::logged(r, "confbkp_db.cpp", "ConfBkpCreateDir700() failed"));
	// Result 1 is SQLITE_ERROR. It comes from the second creation of /tmp/x.db, as the other
	// failing calls stop before any SQL is run.
	EXPECT_TRUE(testkit::logged(r, "confbkp_db.cpp", "Cann't exec BEGIN TRANSACTION, sqlRet = [1]"));
}

// The list holds a good command, one for a table that does not exist, and another good one.
// Execution ends at the second with -1, yet the first stays in the transaction and is committed by
// the close.
TEST_F(Database, RowsBecomeDurableAtCloseAndAFailedListKeepsTheCommandsBeforeIt)
{
	testkit::SyslogCapture log("/dev/log");
	VEXO_CONFBKP *ctx = open();
	ASSERT_NE(ctx, nullptr);
	// An openStatus of 0 does not say that there is a database, as a folder without one opens with
	// 0 as well. ConfBkpHasDb gives that answer.
	EXPECT_EQ(ctx->openStatus, 0);
	EXPECT_EQ(ConfBkpHasDb(ctx), 1);
	SQLCMD_LIST *list = SQLCmdListAlloc();
	ASSERT_NE(list, nullptr);
	ASSERT_NE(SQLCmdListPush(list, "insert into %q values('%q','%d')", "confbkp_config_tb", "FTP_port", 21), nullptr);
	// The value 0123abcd is a marker: the loop at the end looks for it in every captured record.
	ASSERT_NE(SQLCmdListPush(list, "insert into %q values('%q','%q')", "confbkp_nosuch_tb", "NTPW", "0123abcd"), nullptr);
	ASSERT_NE(SQLCmdListPush(list, "insert into %q values('%q','%d')", "confbkp_config_tb", "FTP_timeout", 300),
		  nullptr);
	EXPECT_EQ(SQLCmdListExec(ctx, list), -1);
	// Executing a list does not use it up. The caller frees it after success and failure alike.
	SQLCmdListFree(list);
	// Written inside the transaction: another reader sees nothing yet.
	EXPECT_EQ(sqlite3_tool(db, "select count(*) from confbkp_config_tb"), "0\n");
	close(ctx);
	// FTP_port alone is left: FTP_timeout stood behind the failing command and was not run.
	EXPECT_EQ(sqlite3_tool(db, "select key, value from confbkp_config_tb"), "FTP_port|21\n");

	const auto r = log.records();
	// The failing command is logged without its values.
	EXPECT_TRUE(testkit::logged(r, "sqlite.cpp", "Cann't exec cmd: insert into confbkp_nosuch_tb values('?','?') "
						     "no such table: confbkp_nosuch_tb\n"));
	for (auto &rec : r)
		EXPECT_EQ(rec.message.find("0123abcd"), std::string::npos) << rec.message;
}

// A node whose command is null is logged and passed over, while a null list is an error for both
// the exec and the push.
TEST_F(Database, ACommandListSkipsAnEmptyNodeAndChecksItsArguments)
{
	testkit::SyslogCapture log("/dev/log");
	VEXO_CONFBKP *ctx = open();
	SQLCMD_LIST *list = SQLCmdListAlloc();
	SQLCMD_LIST *first = SQLCmdListPush(list, "insert into confbkp_config_tb values('a','1')");
	// The string is released with the list's own function and the pointer cleared, so that
	// SQLCmdListFree does not release it a second time.
	SQLCmdFree(first->szCmd);
	first->szCmd = nullptr;
	ASSERT_NE(SQLCmdListPush(list, "insert into confbkp_config_tb values('b','2')"), nullptr);
	EXPECT_EQ(SQLCmdListExec(ctx, list), 0);
	EXPECT_EQ(SQLCmdListExec(ctx, nullptr), -1);
	// Read directly after the failing call, before another library call can set a new error.
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(SQLCmdListPush(nullptr, "x"), nullptr);
	SQLCmdListFree(list);
	close(ctx);
	EXPECT_EQ(sqlite3_tool(db, "select key from confbkp_config_tb"), "b\n");
	EXPECT_TRUE(testkit::logged(log.records(), "sqlite.cpp", "sqlite cmd not found!"));
}

// Names as a backup or the system may hold them: none changes what a statement does.
const char *const kUnsafe[] = {"'", "%", "x'); drop table t;--", "%s%n%q", "a''b"};

// Each name goes in by two ways, as a bound parameter and as text quoted by %q, and must read back
// unchanged from both tables.
TEST_F(Database, ValuesStayValuesThroughTheBoundHelperAndTheQuotedCommands)
{
	VEXO_CONFBKP *ctx = open();
	// This table is the target of the third name. Had that text run as SQL, t would be gone from
	// the list of tables checked at the end.
	ASSERT_EQ(SQLCmdExec(ctx, "create table t(x)", nullptr), 0);
	for (const char *name : kUnsafe) {
		// The 7 is passed as an integer, but the value column is declared TEXT, so SQLite's
		// affinity stores it as text and it reads back as 7.
		EXPECT_EQ(CONFBKP_SQL_RUN(ctx, "insert into confbkp_config_tb values(?,?)", name, 7), 0) << name;
		SQLCMD_LIST *list = SQLCmdListAlloc();
		// %q doubles each single quote and adds no outer ones, so the format supplies them. The
		// name a''b is written as a''''b and is stored as a''b again.
		SQLCmdListPush(list, "insert into '%q' values('%q','%q')", "confbkp_nfs_idmap_tb", name, name);
		EXPECT_EQ(SQLCmdListExec(ctx, list), 0) << name;
		SQLCmdListFree(list);
	}
	// An expiry of -1 in an unsigned field keeps its 32-bit value; a uid stays an integer.
	const unsigned never = static_cast<unsigned>(-1);
	// Bound as a signed 32-bit number this would be stored as -1. The check below wants
	// 4294967295, with the type integer.
	EXPECT_EQ(CONFBKP_SQL_RUN(ctx, "insert into confbkp_user_tb(name, uid, expire) values(?,?,?)", "admin", 1024, never),
		  0);
	// Two placeholders and one value: the helper refuses with -1 and adds no row, or the
	// comparison with keys below would find one too many.
	EXPECT_EQ(CONFBKP_SQL_RUN(ctx, "insert into confbkp_config_tb values(?,?)", "one value"), -1);
	close(ctx);

	// The table t was created last, so its name ends the list, directly before the newline.
	EXPECT_EQ(tables_of(db).find(",t\n") != std::string::npos, true);
	std::string keys;
	for (const char *name : kUnsafe)
		keys += std::string(name) + "|7\n";
	// Without an order by, the rows come in the order they were inserted, which is the order of
	// kUnsafe.
	EXPECT_EQ(sqlite3_tool(db, "select key, value from confbkp_config_tb"), keys);
	EXPECT_EQ(sqlite3_tool(db, "select count(*) from confbkp_nfs_idmap_tb where key = value"), "5\n");
	EXPECT_EQ(sqlite3_tool(db, "select expire, typeof(expire), typeof(uid) from confbkp_user_tb"),
		  "4294967295|integer|integer\n");
}

// The statement names a missing table and carries a recognisable value. The log has to hold the
// statement with its placeholder and nothing of the value.
TEST_F(Database, TheBoundHelperLogsItsStatementWithoutTheValues)
{
	testkit::SyslogCapture log("/dev/log");
	VEXO_CONFBKP *ctx = open();
	EXPECT_EQ(CONFBKP_SQL_RUN(ctx, "insert into confbkp_nosuch_tb values(?)", "$1$secret"), -SQLITE_ERROR);
	close(ctx);
	const auto r = log.records();
	// The record carries the name of this test file, so the helper logs under the place that
	// called it and not under its own.
	EXPECT_TRUE(testkit::logged(r, "sandbox_database.cpp",
				    "Cann't exec cmd: insert into confbkp_nosuch_tb values(?) no such table: confbkp_nosuch_tb"));
	for (auto &rec : r)
		EXPECT_EQ(rec.message.find("secret"), std::string::npos) << rec.message;
}

// The bound helper keeps its statements prepared between runs: a kept one follows a table made
// anew with other columns, a failed run does not spoil the next, two open folders keep their
// own, and each folder still closes cleanly with its rows.
TEST_F(Database, TheBoundHelperRunsAgainAcrossChangesFailuresAndFolders)
{
	testkit::SyslogCapture log("/dev/log");
	// One text serves all runs, on both folders, so that a statement kept for it is met again each
	// time.
	const char kInsert[] = "insert into t values(?,?)";
	VEXO_CONFBKP *ctx = open();
	ASSERT_EQ(SQLCmdExec(ctx, "create table t(a, b unique)", nullptr), 0);
	EXPECT_EQ(CONFBKP_SQL_RUN(ctx, kInsert, "one", 1), 0);
	// Column b is unique and already holds 1. The next run, with 2, must succeed although the kept
	// statement has just failed.
	EXPECT_EQ(CONFBKP_SQL_RUN(ctx, kInsert, "again", 1), -SQLITE_CONSTRAINT);
	EXPECT_EQ(CONFBKP_SQL_RUN(ctx, kInsert, "two", 2), 0);
	ASSERT_EQ(SQLCmdExec(ctx, "drop table t; create table t(b, c, a)", nullptr), 0);
	EXPECT_EQ(CONFBKP_SQL_RUN(ctx, kInsert, "three", 3), -1); // three columns now
	// Now b comes first, so the 4 goes to b and the text to a. The rows stored before went away
	// with the dropped tables.
	ASSERT_EQ(SQLCmdExec(ctx, "drop table t; create table t(b, a)", nullptr), 0);
	EXPECT_EQ(CONFBKP_SQL_RUN(ctx, kInsert, 4, "four"), 0);

	const std::string otherDir = "/tmp/bkp/Other", otherDb = otherDir + "/" + VEXO_CONFBKP_DB_NAME;
	ASSERT_EQ(DbCreate(otherDb.c_str()), 0);
	VEXO_CONFBKP *other = VEXOConfbkpOpen(otherDir.c_str(), otherDb.c_str());
	ASSERT_NE(other, nullptr);
	ASSERT_EQ(SQLCmdExec(other, "create table t(a, b)", nullptr), 0);
	// The runs alternate between the two connections with the same text. A statement kept by its
	// text alone would write into the wrong database, and the two listings below would mix.
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(CONFBKP_SQL_RUN(other, kInsert, "other", i), 0);
		EXPECT_EQ(CONFBKP_SQL_RUN(ctx, kInsert, i, "mine"), 0);
	}
	close(other);
	close(ctx);

	EXPECT_EQ(sqlite3_tool(db, "select b, a from t"), "4|four\n0|mine\n1|mine\n2|mine\n");
	EXPECT_EQ(sqlite3_tool(otherDb, "select a, b from t"), "other|0\nother|1\nother|2\n");
	// sqlite3_close refuses while prepared statements are left, so a kept statement that was not
	// finalized would show as this message.
	for (auto &rec : log.records())
		EXPECT_EQ(rec.message.find("Failed to close sqlite3"), std::string::npos) << rec.message;
}

// Covers reading results by row number and column name, then the two questions built on queries:
// how many keys of a service are stored, and whether a table exists.
TEST_F(Database, QueriesGiveTheHeaderRowAndValuesByColumnName)
{
	VEXO_CONFBKP *ctx = open();
	ASSERT_EQ(SQLCmdExec(ctx, "insert into confbkp_config_tb values('Homeservice_volumeID','1'),"
				  "('Homeservice_isEnableHomeService',NULL),('WebDAV_port','5005'),('WebDAVX','1'),"
				  "('WebServ_HttpPort','80')",
			     nullptr),
		  0);
	char **table = nullptr;
	int rows = 0, cols = 0;
	ASSERT_EQ(ConfBkpDBQuery(ctx, "SELECT * FROM 'confbkp_config_tb' WHERE key LIKE 'WebDAV_%';", &table, &rows, &cols),
		  0);
	EXPECT_EQ(rows, 2); // "_" matches any one character, as the services' patterns expect
	EXPECT_EQ(cols, 2);
	// Row 0 of the table is the header, so data rows run from 1 to rows. With rows = 2, both 0 and
	// 3 are out of range and give null, as do an unknown and a null column name.
	EXPECT_STREQ(ConfBkpDBGetValue(table, rows, cols, 1, "value"), "5005");
	EXPECT_STREQ(ConfBkpDBGetValue(table, rows, cols, 2, "key"), "WebDAVX");
	EXPECT_EQ(ConfBkpDBGetValue(table, rows, cols, 0, "key"), nullptr);
	EXPECT_EQ(ConfBkpDBGetValue(table, rows, cols, 3, "key"), nullptr);
	EXPECT_EQ(ConfBkpDBGetValue(table, rows, cols, 1, "nosuch"), nullptr);
	EXPECT_EQ(ConfBkpDBGetValue(table, rows, cols, 1, nullptr), nullptr);
	// The result goes back with the same row and column counts it came with, before the next query
	// overwrites the pointer.
	ConfBkpDBResultFree(table, rows, cols);

	ASSERT_EQ(ConfBkpDBQuery(ctx, "SELECT * FROM confbkp_config_tb WHERE key LIKE 'Homeservice%' order by key", &table,
				 &rows, &cols),
		  0);
	EXPECT_EQ(rows, 2);
	// Sorted by key, Homeservice_isEnableHomeService comes before Homeservice_volumeID, so row 1
	// is the one stored with NULL.
	EXPECT_EQ(ConfBkpDBGetValue(table, rows, cols, 1, "value"), nullptr); // an SQL NULL
	ConfBkpDBResultFree(table, rows, cols);
	EXPECT_EQ(ConfBkpDBQuery(ctx, "SELECT * FROM confbkp_nosuch_tb", &table, &rows, &cols), -1);

	// The result is the number of keys with that prefix, and a row whose value is NULL counts too.
	// A quote in the prefix merely matches nothing, while an unknown table is an error.
	EXPECT_EQ(VEXOConfbkpServIsBkpCheck(ctx, "confbkp_config_tb", "Homeservice_"), 2);
	EXPECT_EQ(VEXOConfbkpServIsBkpCheck(ctx, "confbkp_config_tb", "WebServ_"), 1);
	EXPECT_EQ(VEXOConfbkpServIsBkpCheck(ctx, "confbkp_config_tb", "FTP_"), 0);
	EXPECT_EQ(VEXOConfbkpServIsBkpCheck(ctx, "confbkp_config_tb", "x' or '1'='1"), 0);
	EXPECT_EQ(VEXOConfbkpServIsBkpCheck(ctx, "x' or '1'='1", "W"), -1);
	EXPECT_EQ(VEXOConfbkpServIsBkpCheck(ctx, nullptr, "W"), -1);
	EXPECT_EQ(ConfBkpDBHasTable(ctx, "confbkp_vhost_tb"), 1);
	EXPECT_EQ(ConfBkpDBHasTable(ctx, "confbkp_share_privilege_tb"), 0);
	EXPECT_EQ(ConfBkpDBHasTable(ctx, "x' or name like '%"), 0);
	close(ctx);
}

// A missing database file is no failure of the open: the context exists, knows its folder, and
// answers 0 to questions about tables.
TEST(Context, AFolderWithoutItsDatabaseOpensWithNone)
{
	testkit::SyslogCapture log("/dev/log");
	VEXO_CONFBKP *ctx = VEXOConfbkpOpen("/tmp/v1", "/tmp/v1/_Vexo_ConfBkp.db");
	ASSERT_NE(ctx, nullptr);
	EXPECT_EQ(ctx->openStatus, 0);
	EXPECT_EQ(ConfBkpHasDb(ctx), 0);
	EXPECT_EQ(ConfBkpDBHasTable(ctx, "confbkp_user_tb"), 0);
	EXPECT_STREQ(ConfBkpDirPathGet(ctx), "/tmp/v1");
	EXPECT_EQ(ctx->fdV1, -1);
	EXPECT_EQ(ConfBkpV1fdGet(ctx), -1);
	// Closing clears the members but leaves the structure itself, which is why szDirPath may still
	// be read here and the caller frees ctx afterwards.
	EXPECT_EQ(VEXOConfbkpClose(ctx), 0);
	EXPECT_EQ(ctx->szDirPath, nullptr);
	std::free(ctx);

	EXPECT_EQ(VEXOConfbkpOpen(nullptr, nullptr), nullptr);
	EXPECT_EQ(VEXOConfbkpClose(nullptr), -1);
	// A null context answers with the accessors' defaults.
	EXPECT_EQ(ConfBkpIsOverwrite(nullptr), 0);
	EXPECT_EQ(ConfBkpDirPathGet(nullptr), nullptr);
	EXPECT_EQ(ConfBkpV1fdGet(nullptr), -1);
	EXPECT_EQ(ConfBkpV1VersionGet(nullptr), 0);
	EXPECT_EQ(ConfBkpIsRstService(nullptr, "user"), 0);
	EXPECT_STREQ(ConfBkpRestoreUserRenameGet(nullptr, "amy"), "amy");
	int *ids = nullptr, n = 0;
	EXPECT_EQ(ConfBkpUserIdArrayGet(nullptr, &ids, &n), -1);
	const auto r = log.records();
	EXPECT_TRUE(testkit::logged(r, "confbkp_open.cpp", "Parameter error"));
	EXPECT_TRUE(testkit::logged(r, "confbkp_close.cpp", "Paremeter error!"));
}

TEST(ServiceList, AddsTheServicesThatFollowTheAccounts)
{
	// A user, group or workgroup_domain_ldap entry brings app_bandwidth, app_privilege and
	// volume_quota with it. The word pure stops that and is itself left out. Results are sorted,
	// and volume_quota appears once even where it was also selected.
	const struct {
		std::initializer_list<const char *> selection;
		const char *services;
	} kCases[] = {
		{{"pure", "user"}, "user"},
		{{"user"}, "app_bandwidth,app_privilege,user,volume_quota"},
		{{"workgroup_domain_ldap", "ftp"}, "app_bandwidth,app_privilege,ftp,volume_quota,workgroup_domain_ldap"},
		{{"group", "volume_quota"}, "app_bandwidth,app_privilege,group,volume_quota"},
		{{"nfs", "afp"}, "afp,nfs"},
		{{}, ""},
	};
	for (const auto &c : kCases) {
		// Input and output are separate lists, and the caller frees both.
		VLIBSZLIST *in = list_of(c.selection);
		VLIBSZLIST *out = ServiceListAlloc(in);
		ASSERT_NE(out, nullptr);
		EXPECT_EQ(joined(out), c.services);
		VLIBCSzListFree(out);
		VLIBCSzListFree(in);
	}
}

TEST_F(Database, ARestoreContextHoldsTheSelectionAndTheTablesToRead)
{
	VLIBSZLIST *selection = list_of({"user", "ftp"});
	VEXO_CONFBKP *ctx = ConfBkpAllocV3(dir.c_str(), selection, 1);
	// Freed before the context is questioned, so the context cannot depend on the caller's list.
	VLIBCSzListFree(selection);
	ASSERT_NE(ctx, nullptr);
	EXPECT_EQ(ConfBkpIsOverwrite(ctx), 1);
	EXPECT_STREQ(ctx->szUserTable, "confbkp_user_tb");
	EXPECT_STREQ(ctx->szGroupTable, "confbkp_group_tb");
	// volume_quota was not selected by name. It follows from user by the rule that the ServiceList
	// test shows.
	EXPECT_EQ(ConfBkpIsRstService(ctx, "volume_quota"), 1);
	EXPECT_EQ(ConfBkpIsRstService(ctx, "nfs"), 0);
	EXPECT_EQ(ConfBkpDBHasTable(ctx, "confbkp_user_tb"), 1);

	// What the account restores leave for the services after them.
	EXPECT_STREQ(ConfBkpRestoreUserRenameGet(ctx, "amy"), "amy");
	// Set by hand in place of an account restore. A name without an entry comes back as it is, and
	// the group lookup does not see the user renames.
	ctx->pUserRename = VLIBCSzHashAlloc(512);
	VLIBCSzHashSetValue(&ctx->pUserRename, "amy", "amy_1");
	EXPECT_STREQ(ConfBkpRestoreUserRenameGet(ctx, "amy"), "amy_1");
	EXPECT_STREQ(ConfBkpRestoreUserRenameGet(ctx, "bob"), "bob");
	EXPECT_STREQ(ConfBkpRestoreGroupRenameGet(ctx, "amy"), "amy");
	// The names and the old privileges are two arrays read side by side, so the getter answers -1
	// until both are there. One name needs one int.
	ctx->pUserNames = list_of({"amy"});
	VLIBSZLIST *names = nullptr;
	int *priv = nullptr;
	EXPECT_EQ(ConfBkpUserOldAppPrivListGet(ctx, &names, &priv), -1);
	ctx->pUserOldAppPriv = static_cast<int *>(std::calloc(1, sizeof(int)));
	EXPECT_EQ(ConfBkpUserOldAppPrivListGet(ctx, &names, &priv), 0);
	// The getter lends the context's own list. The caller must not free it, since the context is
	// closed with it.
	EXPECT_EQ(names, ctx->pUserNames);
	close(ctx);

	// A null selection is accepted and leaves pServices null, which is the form for only reading a
	// backup.
	VEXO_CONFBKP *query = ConfBkpAllocV3(dir.c_str(), nullptr, 0);
	ASSERT_NE(query, nullptr);
	EXPECT_EQ(query->pServices, nullptr);
	close(query);
}

TEST(RestoreContext, OpensOnlyARegularDatabaseThatPassesItsCheck)
{
	testkit::SyslogCapture log("/dev/log");
	ASSERT_EQ(DbCreate("/tmp/good/_Vexo_ConfBkp.db"), 0);
	// Each lay function puts something else at the database path, or nothing. The link leads to a
	// database that is good, so it is refused for being a link and not for its content.
	const struct {
		const char *what;
		void (*lay)(const std::string &db);
	} kCases[] = {
		{"missing", [](const std::string &) {}},
		{"a link to a good database", [](const std::string &db) { ::symlink("/tmp/good/_Vexo_ConfBkp.db", db.c_str()); }},
		{"a folder", [](const std::string &db) { ::mkdir(db.c_str(), 0700); }},
		{"no database", [](const std::string &db) { testkit::write_file(db, std::string(4096, 'x')); }},
		{"a damaged page", [](const std::string &db) {
			 // Starts from a good copy, so that only the bytes changed below can be the reason for
			 // the refusal.
			 testkit::write_file(db, testkit::read_file("/tmp/good/_Vexo_ConfBkp.db"));
			 std::string bytes = testkit::read_file(db);
			 // With 4096-byte pages, offset 4096 is the start of the second page. The file header
			 // in the first page stays intact, so the file still looks like a database until its
			 // pages are checked.
			 for (std::size_t i = 4096; i < 4096 + 8 && i < bytes.size(); i++) // a table's page header
				 bytes[i] = '\x5a';
			 testkit::write_file(db, bytes);
		 }},
	};
	int n = 0;
	for (const auto &c : kCases) {
		// A folder for each case, so that nothing laid for one is found by the next.
		const std::string dir = "/tmp/case" + std::to_string(n++);
		::mkdir(dir.c_str(), 0700);
		c.lay(dir + "/_Vexo_ConfBkp.db");
		EXPECT_EQ(ConfBkpAllocV3(dir.c_str(), nullptr, 0), nullptr) << c.what;
	}
	EXPECT_TRUE(testkit::logged(log.records(), "confbkp_open.cpp", "VEXOConfbkpOpen Failed, ret = [-1]"));
}

// The field has 4 bytes: abc takes 3 and the terminator, while abcd would need 5. A refused value
// is not cut short, and the field keeps what it held.
TEST(FieldCopy, AValueLongerThanItsFieldIsRefused)
{
	char field[4] = "old";
	EXPECT_TRUE(vexo::confbkp::copy_field(field, sizeof field, "abc"));
	EXPECT_STREQ(field, "abc");
	EXPECT_FALSE(vexo::confbkp::copy_field(field, sizeof field, "abcd"));
	EXPECT_FALSE(vexo::confbkp::copy_field(field, sizeof field, nullptr));
	EXPECT_STREQ(field, "abc");
}

} // namespace

} // namespace vexo::test::backup
