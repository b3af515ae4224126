// Accounts and groups of the configuration backup against the platform's account files in an
// appliance root: export, restore by id with its renames, limits and batches, and what a
// backup may never restore.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "confbkp_fixture.hpp"
#include "testkit/inside.hpp"
#include "testkit/kemu.hpp"
#include "testkit/log_lines.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/syslog_sink.hpp"
#include "testkit/tempdir.hpp"
#include "vexobackup/confbkp_account.h"
#include "vexocore/error.h"

namespace vexo::test::backup {

namespace {

// Drives the backup's account code in both directions: live account files are exported into a
// database, or rows put straight into the database are imported over live files. A test lays the
// system's accounts, fills the backup, sets limits or faults by file, runs the import, then reads
// the account files, the call journal and the events. Where both imports run, users go first,
// because the rename map they leave in the context translates the group members. The context and
// its database are shared state, so tests that need a second backup close the context, recreate
// the file and open it again.
class Accounts : public OpenFolder {
protected:
	void SetUp() override
	{
		OpenFolder::SetUp();
		// The texts are cut down to their parameters, so a test can compare a whole event: "limit
		// @1" with cat becomes "limit cat".
		testkit::write_file("/usr/vexo/vexosdk/texts/enu/events",
				    "[12100000]\n12100052=\"limit @1\"\n12100053=\"group limit @1\"\n12100054=\"no name @1\"\n"
				    "12100055=\"no group name @1\"\n12100057=\"restored @1 @2 as @3\"\n"
				    "[11800000]\n11800E02=\"user @1 renamed @2\"\n11800602=\"group @1 renamed @2\"\n");
		// An ample group limit for the tests; the empty-limit test overwrites this file.
		testkit::write_file("/etc.defaults/vexoinfo.conf", "maxgroups=\"512\"\n");
	}

	// Puts rows into the backup's database without touching the live accounts. Gid 100 and
	// description "d" are fixed. As lay_accounts gives "<name> desc" instead, a "d" in the passwd
	// file shows that the description came from the backup.
	void backup_users(const std::vector<Account> &users)
	{
		for (const Account &a : users) {
			// %q doubles quotes inside a value, so a name or mail with an apostrophe still makes a
			// valid statement. The string belongs to sqlite and must go back through sqlite3_free.
			char *sql = sqlite3_mprintf(
				"insert into confbkp_user_tb values('%q','%u','100','d','%q','%q','%q','%q','0','4294967295','1')",
				a.name.c_str(), a.uid, a.mail.c_str(), a.hash.c_str(), kLm, kNt);
			ASSERT_EQ(SQLCmdExec(ctx, sql, nullptr), 0);
			sqlite3_free(sql);
		}
	}
	// Writes the group's row and one row per member. Member names are not checked against the user
	// rows, which lets a test list a member such as "ghost" that the backup has no account for.
	void backup_group(const std::string &name, unsigned gid, const std::string &desc,
			  const std::vector<std::string> &members)
	{
		char *sql = sqlite3_mprintf("insert into confbkp_group_tb values('%q','%u','%q')", name.c_str(), gid,
					    desc.c_str());
		ASSERT_EQ(SQLCmdExec(ctx, sql, nullptr), 0);
		sqlite3_free(sql);
		for (const std::string &m : members) {
			sql = sqlite3_mprintf("insert into confbkp_group_member_list_tb values('%q','%q')", name.c_str(),
					      m.c_str());
			ASSERT_EQ(SQLCmdExec(ctx, sql, nullptr), 0);
			sqlite3_free(sql);
		}
	}
	// The event texts received so far (at least n).
	std::string journal() { return testkit::read_file("/var/lib/vexoos/journal"); }
	// Counts overlapping matches too, since the search resumes one character after the last hit.
	// Callers end a journal name with its tab so that a longer name with the same beginning is not
	// counted.
	static int count_of(const std::string &text, const std::string &what)
	{
		int n = 0;
		for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
			n++;
		return n;
	}
};

TEST_F(Accounts, ExportThenImportIntoAFreshRootGivesTheSameRowsButTheLanManagerHash)
{
	// The description is stored as "The ;,staff" because a colon separates the fields of that
	// file; the export is expected to turn ";," back into ":".
	lay_accounts({{"root", 0}, {"admin", 1024, "$6$a$admin", "admin@example.com"}, {"bob", 1030, "$6$b$bob"}},
		     {"root:0:", "users:100:admin,bob", "administrators:101:admin", "staff:102:bob,DOM\\carol"},
		     "staff:The ;,staff\n");
	ASSERT_EQ(VEXOConfbkpUserExport(ctx), 0);
	ASSERT_EQ(VEXOConfbkpGroupExport(ctx), 0);
	// The context is closed before the sqlite3 tool opens the same file.
	close(ctx);
	const std::string rows = sqlite3_tool(db, "select * from confbkp_user_tb order by uid");
	EXPECT_EQ(rows, std::string("root|0|100|root desc||$6$salt$hash|") + kLm + "|" + kNt + "|0|4294967295|1\n" +
				"admin|1024|100|admin desc|admin@example.com|$6$a$admin|" + kLm + "|" + kNt +
				"|0|4294967295|1\n" + "bob|1030|100|bob desc||$6$b$bob|" + kLm + "|" + kNt +
				"|0|4294967295|1\n");
	EXPECT_EQ(sqlite3_tool(db, "select * from confbkp_group_tb order by gid"),
		  "root|0|\nusers|100|\nadministrators|101|\nstaff|102|The :staff\n");
	EXPECT_EQ(sqlite3_tool(db, "select * from confbkp_group_member_list_tb"),
		  "users|admin\nusers|bob\nadministrators|admin\nstaff|bob\nstaff|DOM\\carol\n");

	// A fresh appliance: only its own accounts (the administrator keeps its own mail).
	lay_accounts({{"root", 0, "$6$fresh$root"}, {"admin", 1024, "$6$fresh$admin", "admin@example.com"}},
		     {"root:0:", "users:100:admin", "administrators:101:admin"});
	ctx = open();
	// Uid 1024 exists in the fresh root as well, and without overwrite an account whose uid is
	// taken stays as it is.
	ctx->isOverwrite = 1;
	ASSERT_EQ(VEXOConfbkpUserImport(ctx), 0);
	ASSERT_EQ(VEXOConfbkpGroupImport(ctx), 0);
	EXPECT_EQ(line_of("/etc/shadow", "root"), "root:$6$fresh$root:19000:0:99999:7:::");
	// 74 characters are "bob:1030:" (9), two hashes of 32 and the colon between them. The first
	// hash is the placeholder kX, not the backup's kLm.
	EXPECT_EQ(line_of("/usr/vexo/etc/private/smbpasswd", "bob").substr(0, 74),
		  std::string("bob:1030:") + kX + ":" + kNt);
	close(ctx);

	const std::string again = dir + "/again.db";
	ASSERT_EQ(DbCreate(again.c_str()), 0);
	ctx = VEXOConfbkpOpen(dir.c_str(), again.c_str());
	ASSERT_EQ(VEXOConfbkpUserExport(ctx), 0);
	ASSERT_EQ(VEXOConfbkpGroupExport(ctx), 0);
	close(ctx);
	// Leaves out what is meant to differ: the LanManager hash column, which the import does not
	// bring back, and root, which keeps the fresh system's password.
	const char *kNoLm = "select name,uid,gid,description,mail,passwd,NTPW,disallowChPasswd,expire,authType "
			    "from confbkp_user_tb where uid >= 1024 order by uid";
	EXPECT_EQ(sqlite3_tool(again, kNoLm), sqlite3_tool(db, kNoLm));
	EXPECT_EQ(sqlite3_tool(again, "select * from confbkp_group_tb where gid >= 100 order by gid"),
		  sqlite3_tool(db, "select * from confbkp_group_tb where gid >= 100 order by gid"));
	EXPECT_EQ(sqlite3_tool(again, "select * from confbkp_group_member_list_tb order by group_name, member_name"),
		  sqlite3_tool(db, "select * from confbkp_group_member_list_tb order by group_name, member_name"));
	ctx = open();
}

// Live Bob (1031) and backed-up bob (1030) differ only in case, which counts as a clash. Normally
// the live account moves aside to Bob_1 and bob keeps its name. When uid 1031 is reserved, the
// live account may not be renamed, so the restored one becomes bob_1.
TEST_F(Accounts, ClashingNamesMoveAsideOrYieldByTheReservedUid)
{
	for (const bool reserved : {false, true}) {
		SCOPED_TRACE(reserved);
		testkit::write_file("/var/lib/vexoos/accounts", reserved ? "reserved_uids=0-1023,1031\n" : "");
		lay_accounts({{"admin", 1024}, {"Bob", 1031}}, {"users:100:"});
		// Both passes use one open database, so the first pass's row has to go before bob is
		// inserted again.
		sqlite3_exec(ctx->pDb, "delete from confbkp_user_tb", nullptr, nullptr, nullptr);
		backup_users({{"bob", 1030}});
		VLIBSZHASH *conflicts = VLIBCSzHashAlloc(1024);
		ASSERT_EQ(VEXOConfbkpUserConflictList(ctx, &conflicts), 0);
		// The list holds renames of live accounts, keyed by the current name. In the reserved pass
		// it is empty although the backup's bob will be renamed.
		EXPECT_EQ(VLIBCSzHashPairCount(conflicts), reserved ? 0 : 1);
		if (!reserved) {
			EXPECT_STREQ(VLIBCSzHashGetValue(conflicts, "Bob"), "Bob_1");
		}
		VLIBCSzHashFree(conflicts);

		ASSERT_EQ(VEXOConfbkpUserImport(ctx), 0);
		// The cut ends two digits into the gid: "Bob:x:1031:10" is 13 characters,
		// "Bob_1:x:1031:10" is 15.
		EXPECT_EQ(line_of("/etc/passwd", reserved ? "Bob" : "Bob_1").substr(0, reserved ? 13 : 15),
			  reserved ? "Bob:x:1031:10" : "Bob_1:x:1031:10");
		EXPECT_NE(line_of("/etc/passwd", reserved ? "bob_1" : "bob").find(":1030:"), std::string::npos);
		EXPECT_STREQ(ConfBkpRestoreUserRenameGet(ctx, "bob"), reserved ? "bob_1" : "bob");
		char *mapped = nullptr;
		ASSERT_EQ(VEXOConfbkpUserMapOne(ctx, "bob", &mapped), 0);
		EXPECT_STREQ(mapped, reserved ? "bob_1" : "bob");
		std::free(mapped);
		// A domain member has no entry in the rename map and comes back unchanged. The result is
		// still the caller's to free.
		ASSERT_EQ(VEXOConfbkpUserMapOne(ctx, "DOM\\carol", &mapped), 0);
		EXPECT_STREQ(mapped, "DOM\\carol");
		std::free(mapped);
	}
	// Events of both passes arrive together: Bob's move comes from the first pass, bob_1 from the
	// reserved one.
	const auto texts = event_texts(3);
	EXPECT_NE(std::find(texts.begin(), texts.end(), "user Bob renamed Bob_1"), texts.end());
	EXPECT_NE(std::find(texts.begin(), texts.end(), "restored User bob as bob_1"), texts.end());
}

// The administrator is matched by uid, so the backup's "Admin2" does not rename it. It takes the
// description "d" from the backup but keeps its live mail and hash. The central-management account
// keeps its live hash and description.
TEST_F(Accounts, SpecialAccountsKeepWhatTheSystemHolds)
{
	lay_accounts({{"admin", 1024, "$6$live$admin", "live@x"}, {"VexolithCMS", 50000, "$6$live$cms"}}, {"users:100:"});
	ctx->isOverwrite = 1;
	// Names the administrator as the operating user, and its live password is expected to survive.
	// The round trip above leaves this unset, and there the administrator's hash comes from the
	// backup.
	ctx->opUid = 1024;
	backup_users({{"Admin2", 1024, "$6$old$admin", "old@x"}, {"VexolithCMS", 50000, "$6$old$cms", "cms@x"}});
	ASSERT_EQ(VEXOConfbkpUserImport(ctx), 0);
	EXPECT_EQ(line_of("/etc/passwd", "admin"), "admin:x:1024:100:d:/var/services/homes/admin:/bin/sh");
	EXPECT_EQ(line_of("/etc/vexouser.conf", "admin"), "admin::live@x");
	EXPECT_EQ(line_of("/etc/shadow", "admin").substr(0, 20), "admin:$6$live$admin:");
	EXPECT_EQ(line_of("/etc/shadow", "VexolithCMS").substr(0, 24), "VexolithCMS:$6$live$cms:");
	EXPECT_EQ(line_of("/etc/passwd", "VexolithCMS").substr(0, 40), "VexolithCMS:x:50000:100:VexolithCMS desc");

	// Onto a system without the central-management account, its entry is dropped.
	lay_accounts({{"admin", 1024}}, {"users:100:"});
	// The same rows are imported again, now with no live account at uid 50000.
	ASSERT_EQ(VEXOConfbkpUserImport(ctx), 0);
	EXPECT_EQ(line_of("/etc/passwd", "VexolithCMS"), "");
}

TEST_F(Accounts, NothingToRestoreLeavesAnEmptyRenameMapAndWritesNothing)
{
	lay_accounts({{"admin", 1024}, {"bob", 1030}}, {"users:100:admin,bob"});
	ASSERT_EQ(VEXOConfbkpUserImport(ctx), 0); // a backup without accounts
	// The map must exist even when it is empty: null would not tell later lookups that the user
	// step ran.
	ASSERT_NE(ctx->pUserRename, nullptr);
	EXPECT_EQ(VLIBCSzHashPairCount(ctx->pUserRename), 0);
	// Uid 1030 belongs to bob, and overwrite is off, so robert neither renames nor replaces him.
	backup_users({{"robert", 1030}});
	ASSERT_EQ(VEXOConfbkpUserImport(ctx), 0); // without overwrite the uid stays as it is
	EXPECT_EQ(count_of(journal(), "VEXOUserSet\t"), 0);
	EXPECT_NE(line_of("/etc/passwd", "bob"), "");
	// The backup has no groups at all, and the answer is 0. The answer 1 is expected further down
	// for a name missing from a backed-up administrators group.
	EXPECT_EQ(VEXOConfbkpGroupNotAdminV3(ctx, "bob"), 0);
}

// With a limit of 3, admin, amy and ben fit and cat is the fourth. Amy is absent too, since the
// count is checked over the whole list before the first write.
TEST_F(Accounts, TheLimitStopsTheStepBeforeAnyAccountIsWritten)
{
	lay_accounts({{"admin", 1024}}, {"users:100:"});
	testkit::write_file("/var/lib/vexoos/accounts", "max_users=3\n");
	backup_users({{"amy", 1030}, {"ben", 1031}, {"cat", 1032}});
	EXPECT_EQ(VEXOConfbkpUserImport(ctx), -1);
	EXPECT_EQ(line_of("/etc/passwd", "amy"), "");
	EXPECT_EQ(count_of(journal(), "VEXOUserSet\t"), 0);
	EXPECT_EQ(event_texts(1)[0], "limit cat");
}

TEST_F(Accounts, FortyOneAccountsGoInBatchesOfTwentyAndAFailedBatchLeavesTheOthers)
{
	lay_accounts({{"admin", 1024}}, {"users:100:"});
	std::vector<Account> many;
	for (unsigned i = 0; i < 41; i++)
		many.push_back({"u" + std::to_string(i), 2000 + i});
	backup_users(many);
	// No name clashes here, so no call is spent on renames and the second VEXOUserSet is the
	// second batch, u20 to u39.
	testkit::write_file("/var/lib/vexoos/faults", "VEXOUserSet 2 0x0B00\n");
	// Virtual sleep records the pauses between batches without waiting for them; three batches
	// have two pauses of 1.5 seconds.
	testkit::kemu_configure("sleep virtual\ntrace sleep\n");
	EXPECT_EQ(VEXOConfbkpUserImport(ctx), -1);
	const std::string trace = testkit::read_file("/.testkit/kemu.trace");
	testkit::kemu_configure("");
	EXPECT_EQ(count_of(trace, "sleep usleep 1500000"), 2) << trace;
	const std::string j = journal();
	// The failed batch is journaled as well, hence two calls of 20 and one of 1.
	EXPECT_EQ(count_of(j, "VEXOUserSet\t20\t"), 2);
	EXPECT_EQ(count_of(j, "VEXOUserSet\t1\t"), 1);
	// After a failed batch the later password import is not started, although the third batch was
	// still written.
	EXPECT_EQ(count_of(j, "VLIBUserImportPasswd"), 0);
	EXPECT_NE(line_of("/etc/passwd", "u0"), "");
	EXPECT_EQ(line_of("/etc/passwd", "u20"), "");
	EXPECT_NE(line_of("/etc/passwd", "u40"), "");
}

TEST_F(Accounts, SystemAccountsAndGroupsOfABackupAreNeverRestored)
{
	lay_accounts({{"root", 0, "$6$live$root"}, {"admin", 1024}}, {"root:0:", "users:100:admin"});
	// With overwrite on, an existing uid or gid is no protection by itself, so what keeps root
	// unchanged is the system-account rule. Such entries are skipped and the import still
	// succeeds.
	ctx->isOverwrite = 1;
	backup_users({{"evil", 0, "$6$evil$evil"}, {"daemon2", 2, "$6$x$y"}});
	backup_group("wheel2", 0, "x", {"admin"});
	ASSERT_EQ(VEXOConfbkpUserImport(ctx), 0);
	ASSERT_EQ(VEXOConfbkpGroupImport(ctx), 0);
	EXPECT_EQ(line_of("/etc/shadow", "root"), "root:$6$live$root:19000:0:99999:7:::");
	EXPECT_EQ(line_of("/etc/passwd", "evil"), "");
	EXPECT_EQ(line_of("/etc/group", "root"), "root:x:0:");
	EXPECT_EQ(testkit::count_logged(log.messages(), "confbkp_user_import.cpp:N Skip backed-up user [evil]: uid [0] is a system account"), 1);

	// A field that would end its line in an account file is refused, and no line is added.
	close(ctx);
	::unlink(db.c_str());
	// A new database, because backup_users adds to the rows already there.
	ASSERT_EQ(DbCreate(db.c_str()), 0);
	ctx = open();
	ctx->isOverwrite = 1;
	// Written as it stands, this mail would end mallory's line and start a second one, "root::".
	// Unlike a system account, it makes the whole import fail.
	backup_users({{"mallory", 1040, "$6$m$m", "m@x\nroot::"}});
	EXPECT_EQ(VEXOConfbkpUserImport(ctx), -1);
	EXPECT_EQ(line_of("/etc/passwd", "mallory"), "");
	EXPECT_EQ(testkit::read_file("/etc/vexouser.conf").find("m@x"), std::string::npos);
}

TEST_F(Accounts, GroupsRestoreByGidWithTranslatedMembers)
{
	lay_accounts({{"admin", 1024}, {"Bob", 1031}, {"VexolithCMS", 50000}},
		     {"users:100:admin", "administrators:101:admin,VexolithCMS", "staff:105:Bob"});
	ctx->isOverwrite = 1;
	backup_users({{"bob", 1030}});
	backup_group("users", 100, "All of them", {"nobody"});
	backup_group("administrators", 101, "Admins", {"bob"});
	backup_group("staff", 102, "Staff", {"bob", "DOM\\carol", "ghost"});
	ASSERT_EQ(VEXOConfbkpUserImport(ctx), 0);
	// Asked before the group import, while the live administrators group does not yet hold bob, so
	// the 0 comes from the backup's member list. Bob_1 is not in that list and gives 1.
	EXPECT_EQ(VEXOConfbkpGroupNotAdminV3(ctx, "bob"), 0);
	EXPECT_EQ(VEXOConfbkpGroupNotAdminV3(ctx, "Bob_1"), 1);
	ASSERT_EQ(VEXOConfbkpGroupImport(ctx), 0);
	// Only the description of gid 100 is restored; its members are the system's.
	EXPECT_EQ(line_of("/etc/group", "users"), "users:x:100:admin,bob");
	EXPECT_EQ(line_of("/etc/group_desc", "users"), "users:All of them");
	// The backup lists bob alone; admin and VexolithCMS are live members that the restore keeps.
	EXPECT_EQ(line_of("/etc/group", "administrators"), "administrators:x:101:bob,admin,VexolithCMS");
	// Two renames meet here: the live group yields its name to the restored gid 102, and its
	// member follows Bob's move to Bob_1.
	EXPECT_EQ(line_of("/etc/group", "staff_1"), "staff_1:x:105:Bob_1");
	// ghost was not an account of the backup: kept as a directory name, like the domain member.
	EXPECT_EQ(line_of("/etc/group", "staff"), "staff:x:102:bob,DOM\\carol,ghost");
	EXPECT_EQ(line_of("/etc/group_desc", "staff"), "staff:Staff");
}

// The n-th call of one account service fails: the import fails, and what the earlier steps
// and batches wrote stays.
TEST_F(Accounts, AFailingServiceCallEndsTheImportAndKeepsWhatWasWritten)
{
	const struct {
		const char *fault;
		int n;
		bool users; // the user import fails (else the group import)
		// Both are line beginnings, and a null absent skips that check.
		const char *present, *absent; // passwd or group lines after the failure
	} kCases[] = {
		{"VEXOUserSet", 1, true, "Bob:", "bob:"},      // the renames
		{"VEXOUserSet", 2, true, "Bob_1:", "bob:"},    // the restored accounts, renames kept
		{"VLIBUserImportPasswd", 1, true, "bob:", nullptr},
		{"VEXOGroupSet", 1, false, "staff:", "staff_1:"},
		{"VEXOGroupSet", 2, false, "staff_1:", "team:"},
		{"VEXOGroupDescSet", 1, false, "staff:", "team:"}, // the group is written, its description not
	};
	// Accounts, journal and database are rebuilt per case, so leftovers of the previous failure
	// cannot satisfy a check. The expected order is: rename Bob, add bob, import passwords, rename
	// the live staff, then write the restored groups with their descriptions.
	for (const auto &c : kCases) {
		SCOPED_TRACE(std::string(c.fault) + " " + std::to_string(c.n));
		lay_accounts({{"admin", 1024}, {"Bob", 1031}}, {"users:100:admin", "staff:105:Bob"});
		::unlink("/var/lib/vexoos/journal");
		close(ctx);
		::unlink(db.c_str());
		ASSERT_EQ(DbCreate(db.c_str()), 0);
		ctx = open();
		backup_users({{"bob", 1030}});
		backup_group("staff", 102, "Staff", {"bob"});
		backup_group("team", 103, "Team", {});
		testkit::write_file("/var/lib/vexoos/faults",
				    std::string(c.fault) + " " + std::to_string(c.n) + " 0x0B00\n");
		const int users = VEXOConfbkpUserImport(ctx);
		EXPECT_EQ(users, c.users ? -1 : 0);
		if (!c.users) {
			EXPECT_EQ(VEXOConfbkpGroupImport(ctx), -1);
		}
		const std::string file = testkit::read_file(c.users ? "/etc/passwd" : "/etc/group");
		// The newline ties the match to the start of a line. Without it a name could be found
		// inside a home directory, as "admin:" is in "/var/services/homes/admin:/bin/sh".
		EXPECT_NE(file.find(std::string("\n") + c.present), std::string::npos) << file;
		if (c.absent) {
			EXPECT_EQ(file.find(std::string("\n") + c.absent), std::string::npos) << file;
		}
	}
	::unlink("/var/lib/vexoos/faults");
}

TEST_F(Accounts, GroupConflictsAndTheReservedGid)
{
	for (const bool reserved : {false, true}) {
		SCOPED_TRACE(reserved);
		testkit::write_file("/var/lib/vexoos/accounts", reserved ? "reserved_gids=0-99,105\n" : "");
		lay_accounts({{"admin", 1024}}, {"users:100:admin", "Staff:105:admin", "old:102:"});
		close(ctx);
		::unlink(db.c_str());
		ASSERT_EQ(DbCreate(db.c_str()), 0);
		ctx = open();
		// Gid 102 is already taken by "old", so the backed-up group is restored onto it only with
		// overwrite.
		ctx->isOverwrite = 1;
		backup_group("staff", 102, "Staff", {});
		VLIBSZHASH *conflicts = VLIBCSzHashAlloc(1024);
		ASSERT_EQ(VEXOConfbkpGroupConflictList(ctx, &conflicts), 0);
		// "old" holds the gid and takes the restored name; Staff moves aside unless reserved.
		EXPECT_STREQ(VLIBCSzHashGetValue(conflicts, "old"), reserved ? "staff_1" : "staff");
		// Staff (105) is listed only when it may move to Staff_1. With 105 reserved it stays, and
		// the group at gid 102 takes staff_1 instead.
		EXPECT_EQ(VLIBCSzHashGetValue(conflicts, "Staff") != nullptr, !reserved);
		VLIBCSzHashFree(conflicts);
		ASSERT_EQ(VEXOConfbkpGroupImport(ctx), 0);
		EXPECT_EQ(line_of("/etc/group", reserved ? "Staff" : "Staff_1"), reserved ? "Staff:x:105:admin" : "Staff_1:x:105:admin");
		EXPECT_EQ(line_of("/etc/group", reserved ? "staff_1" : "staff"), reserved ? "staff_1:x:102:" : "staff:x:102:");
		char *mapped = nullptr;
		// Asks by the backup's name and gets the name the group has now, which is how other
		// restored settings can still find it.
		ASSERT_EQ(VEXOConfbkpGroupMapOne(ctx, "staff", &mapped), 0);
		EXPECT_STREQ(mapped, reserved ? "staff_1" : "staff");
		std::free(mapped);
	}
}

// An empty maxgroups does not mean unlimited: the first group with a new gid is refused, reported
// by name and not written.
TEST_F(Accounts, AnEmptyGroupLimitFailsTheFirstNewGroup)
{
	lay_accounts({{"admin", 1024}}, {"users:100:admin"});
	testkit::write_file("/etc.defaults/vexoinfo.conf", "maxgroups=\"\"\n");
	backup_group("staff", 102, "Staff", {});
	EXPECT_EQ(VEXOConfbkpGroupImport(ctx), -1);
	EXPECT_EQ(line_of("/etc/group", "staff"), "");
	EXPECT_EQ(event_texts(1)[0], "group limit staff");
}

} // namespace

} // namespace vexo::test::backup
