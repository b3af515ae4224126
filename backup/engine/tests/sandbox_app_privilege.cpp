// Application privileges in a configuration backup: the export's three tables, the importer
// each backup's storage form gets, and what the rules of users, groups, directory accounts and
// everybody look like after a restore.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "settings_fixture.hpp"
#include "vexobackup/app_privilege.hpp"
#include "vexobackup/confbkp_service.h"
#include "vexoos/apppriv.h"

namespace vexo::test::backup {

namespace {

using VEXO::Backup::AppPrivilegeV3;

// Owns one string list for a scope. Pushes take the address of p and may put another pointer
// there, so the destructor frees whatever p holds at the end. Do not copy it: both copies would
// free the same list.
struct SzListOwner {
	VLIBSZLIST *p = VLIBCSzListAlloc(256);
	~SzListOwner() { VLIBCSzListFree(p); }
};

// The stored rules of a type and id, "app allow deny" each, sorted.
std::string rules_of(int type, unsigned id)
{
	std::vector<std::string> out;
	// The tab after the id ends the match, so asking for id 102 does not pick up the rows of 1026.
	const std::string prefix = std::to_string(type) + "\t" + std::to_string(id) + "\t";
	const std::string path = "/var/lib/vexoos/app_privilege";
	// A missing rule file reads as no rows, so the result is "" both for no file and for no rule
	// of this id.
	for (const std::string &line : testkit::exists(path) ? testkit::read_lines(path) : std::vector<std::string>{})
		if (line.rfind(prefix, 0) == 0) {
			std::string rest = line.substr(prefix.size());
			std::replace(rest.begin(), rest.end(), '\t', ' ');
			out.push_back(rest);
		}
	// Sorting makes the comparison independent of the order in which an import stores its rules.
	std::sort(out.begin(), out.end());
	std::string joined;
	for (const std::string &s : out)
		joined += s + ";";
	return joined;
}

// Adds to the common settings fixture a domain user, a directory user and a list of default
// applications, which the cases below combine with rows put into the backup's tables.
class AppPrivilege : public Settings {
protected:
	void SetUp() override
	{
		Settings::SetUp();
		testkit::Accounts()
			.raw(testkit::AccountFile::ExtraPasswd, "CORP\\dave:x:200001:200000:Dave:/home/dave:/bin/sh\n"
								"erin@dir:x:300001:300000:Erin:/home/erin:/bin/sh\n")
			.raw(testkit::AccountFile::ExtraGroup, "CORP\\users:x:200000:\n")
			.lay();
		// These two defaults explain the denials expected below: an old list that names only
		// VEXO.Lumarium leaves both of them out, so both are denied.
		testkit::write_file("/var/lib/vexoos/user_privilege_default", "VEXO.Audio\nVEXO.Download\n");
	}
	// Stored rules "type\tid\tapp\tallow\tdeny".
	static void system_rules(const std::string &rows) { testkit::write_file("/var/lib/vexoos/app_privilege", rows); }
	// What a backup holds for amy (1026) and the domain user CORP\dave (200001) in each form.
	void every_form(bool advanced, bool uid)
	{
		// Each table names different applications for the same user, so the rules found after an
		// import tell which table was read. The flags must agree with the tables that exist, or
		// the inserts have no target.
		sql("insert into confbkp_app_privilege_tb values('amy','VEXO.Lumarium')");
		sql("insert into confbkp_app_privilege_tb values('CORP\\dave','VEXO.Lumarium')");
		if (uid)
			sql("insert into confbkp_app_privilege_uid_tb values('CORP\\dave','200001','VEXO.Lumarium:VEXO.Download')");
		if (!advanced)
			return;
		sql("insert into confbkp_app_advanced_privilege_tb values(0,1026,'VEXO.Surveillance','10.0.0.1','')");
		sql("insert into confbkp_app_advanced_privilege_tb values(0,200001,'VEXO.Audio','','0.0.0.0')");
	}
};

TEST_F(AppPrivilege, ExportWritesEveryRuleTheLocalListsAndTheDirectoryUsersLists)
{
	system_rules("0\t1026\tVEXO.Audio\t10.0.0.1,10.0.0.2\t\n0\t200001\tVEXO.Download\t0.0.0.0\t\n"
		     "0\t1030\tVEXO.Audio\t\t0.0.0.0\n2\t0\tVEXO.Audio\t0.0.0.0\t\n");
	// bob and amy_1 have no line here, which is why the export gives them the single word
	// "default" instead of applications.
	testkit::write_file("/var/lib/vexoos/user_privilege", "amy\tVEXO.Audio,VEXO.Lumarium\nadmin\tVEXO.Audio\n"
							      "CORP\\dave\tVEXO.Download\n");
	ASSERT_EQ(VEXO::Backup::VEXOConfbkpAppPrivilegeExport(ctx), 0);
	EXPECT_EQ(rows("select * from confbkp_app_advanced_privilege_tb"),
		  "0|1026|VEXO.Audio|10.0.0.1,10.0.0.2|\n0|200001|VEXO.Download|0.0.0.0|\n0|1030|VEXO.Audio||0.0.0.0\n"
		  "2|0|VEXO.Audio|0.0.0.0|\n");
	EXPECT_EQ(rows("select * from confbkp_app_privilege_tb"),
		  "amy|VEXO.Audio\namy|VEXO.Lumarium\nbob|default\namy_1|default\n")
		<< "admin and guest are never written";
	EXPECT_EQ(rows("select * from confbkp_app_privilege_uid_tb"), "CORP\\dave|200001|VEXO.Download\n")
		<< "local users with rules are not repeated by uid";
}

TEST_F(AppPrivilege, TheImporterFollowsTheTablesTheBackupHolds)
{
	// amy's name table row allows VEXO.Lumarium alone. The two defaults it does not list come out
	// as denials, and sorting puts them first.
	const std::string oldListAmy = "VEXO.Audio  0.0.0.0;VEXO.Download  0.0.0.0;VEXO.Lumarium 0.0.0.0 ;";
	struct Case {
		bool advanced, uid;
		std::string amy, dave;
	} cases[] = {
		{true, true, "VEXO.Surveillance 10.0.0.1 ;", "VEXO.Audio  0.0.0.0;"},
		{true, false, "VEXO.Surveillance 10.0.0.1 ;", "VEXO.Audio  0.0.0.0;"},
		{false, true, oldListAmy, "VEXO.Audio  0.0.0.0;VEXO.Download 0.0.0.0 ;VEXO.Lumarium 0.0.0.0 ;"},
		{false, false, oldListAmy, ""}, // no domain in the backup: the name table's domain user stays out
	};
	restoring({{"amy", 1026}});
	selecting({"user", "workgroup_domain_ldap"});
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.advanced) + std::to_string(c.uid));
		// The choice of importer depends on which tables are present, not on their rows, so each
		// round drops all three and creates just those of its case.
		for (const char *t : {"confbkp_app_privilege_tb", "confbkp_app_privilege_uid_tb",
				      "confbkp_app_advanced_privilege_tb"})
			sql(std::string("drop table if exists ") + t);
		sql("create table confbkp_app_privilege_tb(user_name TEXT, app_name TEXT)");
		if (c.uid)
			sql("create table confbkp_app_privilege_uid_tb(user_name TEXT, uid INTEGER, app_name TEXT)");
		if (c.advanced)
			sql("create table confbkp_app_advanced_privilege_tb(Type INTEGER, ID INTEGER, App varchar(50), "
			    "AllowIP TEXT, DenyIP TEXT)");
		every_form(c.advanced, c.uid);
		// An old rule for dave that no backup form contains. If an import merged instead of
		// replacing, VEXO.Old would show up in his result, even in the last case, where nothing is
		// restored for him.
		system_rules("0\t200001\tVEXO.Old\t0.0.0.0\t\n");
		ASSERT_EQ(VEXO::Backup::VEXOConfbkpAppPrivilegeImport(ctx), 0);
		EXPECT_EQ(rules_of(0, 1026), c.amy);
		EXPECT_EQ(rules_of(0, 200001), c.dave) << "the domain user's old rules are always removed";
	}
}

TEST_F(AppPrivilege, NameTablesGiveTheDefaultsForDefaultAndDomainUsersOnlyWithTheDomain)
{
	sql("insert into confbkp_app_privilege_tb values('bob','default')");
	sql("insert into confbkp_app_privilege_tb values('bob','VEXO.Lumarium')");
	sql("insert into confbkp_app_privilege_tb values('CORP\\dave','VEXO.Download')");
	sql("insert into confbkp_app_privilege_tb values('erin@dir','VEXO.Download')");
	// Marks the backup as coming from a domain member. No such entry is made for an LDAP client,
	// so dave's row is used and erin's is passed over although both kinds of account are selected.
	sql("insert into confbkp_config_tb values('Ad_isDomain','1')");
	// Without the advanced and the uid table only the name table is left to import from.
	sql("drop table confbkp_app_advanced_privilege_tb");
	sql("drop table confbkp_app_privilege_uid_tb");
	restoring({{"bob", 1027}});
	selecting({"user", "workgroup_domain_ldap"});
	ASSERT_EQ(VEXO::Backup::VEXOConfbkpAppPrivilegeImport(ctx), 0);
	EXPECT_EQ(rules_of(0, 1027), "VEXO.Audio 0.0.0.0 ;VEXO.Download 0.0.0.0 ;")
		<< "exactly the defaults: the rows after \"default\" do not count";
	// dave's row names VEXO.Download, so that default is allowed and the other one, VEXO.Audio, is
	// denied.
	EXPECT_EQ(rules_of(0, 200001), "VEXO.Audio  0.0.0.0;VEXO.Download 0.0.0.0 ;");
	EXPECT_EQ(rules_of(0, 300001), "") << "the backup holds no LDAP client";
}

TEST_F(AppPrivilege, OnlyGroupsSelectedRestoresGroupAndDefaultRulesAndNoUserRule)
{
	sql("insert into confbkp_app_advanced_privilege_tb values(1,1100,'VEXO.Audio','10.1.1.1','')");
	sql("insert into confbkp_app_advanced_privilege_tb values(2,0,'VEXO.Lumarium','0.0.0.0','')");
	sql("insert into confbkp_app_advanced_privilege_tb values(0,1026,'VEXO.Audio','0.0.0.0','')");
	// One stale rule for each type: 0 is a user, 1 a group and 2, with id 0, everybody. With only
	// groups selected the last two must be replaced, and amy's must survive even though the backup
	// has a row for her.
	system_rules("0\t1026\tVEXO.Download\t0.0.0.0\t\n1\t1100\tVEXO.Old\t0.0.0.0\t\n2\t0\tVEXO.Audio\t0.0.0.0\t\n");
	restoring({{"amy", 1026}}, {{"dev", 1100}});
	selecting({"group"});
	ASSERT_EQ(VEXO::Backup::VEXOConfbkpAppPrivilegeImport(ctx), 0);
	EXPECT_EQ(rules_of(1, 1100), "VEXO.Audio 10.1.1.1 ;");
	EXPECT_EQ(rules_of(2, 0), "VEXO.Lumarium 0.0.0.0 ;");
	EXPECT_EQ(rules_of(0, 1026), "VEXO.Download 0.0.0.0 ;");
}

TEST_F(AppPrivilege, ABackupWithoutDefaultRulesKeepsThisSystemsDefaults)
{
	sql("insert into confbkp_app_advanced_privilege_tb values(1,1100,'VEXO.Audio','10.1.1.1','')");
	// No row of type 2 is in the backup, so this rule must stay; the case before shows the same
	// rule replaced when there is one.
	system_rules("2\t0\tVEXO.Audio\t0.0.0.0\t\n");
	restoring({}, {{"dev", 1100}});
	selecting({"group"});
	ASSERT_EQ(VEXO::Backup::VEXOConfbkpAppPrivilegeImport(ctx), 0);
	EXPECT_EQ(rules_of(2, 0), "VEXO.Audio 0.0.0.0 ;");
	EXPECT_EQ(rules_of(1, 1100), "VEXO.Audio 10.1.1.1 ;");
}

TEST_F(AppPrivilege, RulesDeletedBeforeAFailingStoreStayDeleted)
{
	sql("insert into confbkp_app_advanced_privilege_tb values(0,1026,'VEXO.Audio','0.0.0.0','')");
	system_rules("0\t1026\tVEXO.Download\t0.0.0.0\t\n");
	restoring({{"amy", 1026}});
	selecting({"user"});
	// Makes the storing call fail after the old rules are already deleted. Neither the old
	// VEXO.Download nor the new VEXO.Audio is then left, and the import as a whole still returns
	// 0.
	fail("VLIBAppPrivRuleSet", 1);
	EXPECT_EQ(VEXO::Backup::VEXOConfbkpAppPrivilegeImport(ctx), 0) << "a single user's failure is only logged";
	EXPECT_TRUE(said("app_privilege_v4_advanced.cpp:N VLIBAppPrivRuleSet() failed, vexoerr=[0x0B00 apppriv.cpp:N]"))
		<< ::testing::PrintToString(messages());
	EXPECT_EQ(rules_of(0, 1026), "");
}

TEST_F(AppPrivilege, OldListsAllowTheirApplicationsAndDenyTheOtherDefaults)
{
	// Expected text in list order, "+" for allowed and "-" for denied: first the listed
	// applications as given, then the defaults that were not listed. An empty list therefore
	// denies both defaults, and a list with both denies nothing.
	struct Case {
		std::vector<const char *> apps;
		std::string rules;
	} cases[] = {
		{{"VEXO.Audio", "VEXO.Lumarium"}, "+VEXO.Audio +VEXO.Lumarium -VEXO.Download "},
		{{}, "-VEXO.Audio -VEXO.Download "},
		{{"VEXO.Download", "VEXO.Audio"}, "+VEXO.Download +VEXO.Audio "},
	};
	for (const Case &c : cases) {
		AppPrivilegeV3 importer(ctx);
		SzListOwner apps;
		for (const char *a : c.apps)
			VLIBCSzListPush(&apps.p, a);
		VLIBCDLIST *rules = VLIBAppPrivDListAlloc();
		importer.addAdvanceRuleByOldList(1026, apps.p, rules);
		std::string got;
		for (const VLIBCDLIST_NODE *n = rules->pHead; n; n = n->next) {
			const auto *r = static_cast<const VLIBAPPPRIV_RULE *>(n->pItem);
			EXPECT_EQ(r->type, RULE_TYPE_USER);
			EXPECT_EQ(r->id, 1026u);
			// A rule has one filled side. The sum checked next proves there is exactly one address
			// in the two lists together, so reading the other side when the allow list is empty is
			// valid.
			const VLIBSZLIST *list = r->pAllow->nItem ? r->pAllow : r->pDeny;
			EXPECT_EQ(r->pAllow->nItem + r->pDeny->nItem, 1);
			EXPECT_STREQ(VLIBCSzListGet(list, 0), "0.0.0.0");
			got += std::string(r->pAllow->nItem ? "+" : "-") + r->szApp + " ";
		}
		EXPECT_EQ(got, c.rules);
		VLIBCDListFree(rules);
	}
}

TEST_F(AppPrivilege, LegacyBackupsByWordAndByTheUserDatabase)
{
	// Without a database: one old word per user, -1 read as 11.
	VEXO_CONFBKP legacy{};
	// No database is attached to this structure; the two arrays run in parallel, so the word at
	// index i belongs to the name at index i. What is allocated here is freed by hand below.
	legacy.pUserNames = list_of({"amy", "bob"});
	legacy.pUserOldAppPriv = static_cast<int *>(std::calloc(2, sizeof(int)));
	legacy.pUserOldAppPriv[0] = -1;
	legacy.pUserOldAppPriv[1] = 4;
	legacy.pUserRename = VLIBCSzHashAlloc(64);
	// The rename sends amy's word to amy_1, so her rules are looked for at 1030 and not at 1026.
	VLIBCSzHashSetValue(&legacy.pUserRename, "amy", "amy_1");
	ASSERT_EQ(VEXO::Backup::VEXOConfbkpAppPrivilegeImportV1V2(&legacy), 0);
	// 11 is 8+2+1, three bits for three allowed applications. The bit 4 is missing, and that is
	// the one which allows VEXO.Audio, as bob's word 4 shows; being a default, VEXO.Audio is
	// denied here instead of left out.
	EXPECT_EQ(rules_of(0, 1030), "VEXO.Audio  0.0.0.0;VEXO.Download 0.0.0.0 ;VEXO.Foliarium 0.0.0.0 ;"
				     "VEXO.Lumarium 0.0.0.0 ;");
	EXPECT_EQ(rules_of(0, 1027), "VEXO.Audio 0.0.0.0 ;VEXO.Download  0.0.0.0;");
	VLIBCSzListFree(legacy.pUserNames);
	std::free(legacy.pUserOldAppPriv);
	VLIBCSzHashFree(legacy.pUserRename);

	// With the legacy user database.
	sql("create table user_app_privilege_tb(username TEXT, appname TEXT)");
	sql("insert into user_app_privilege_tb values('bob','VEXO.Lumarium')");
	restoring({{"bob", 1027}});
	ASSERT_EQ(VEXO::Backup::VEXOConfbkpAppPrivilegeImportV1V2(ctx), 0);
	// The first half left VEXO.Audio allowed for bob. It is denied now, so the second import
	// replaced his rules and did not add to them.
	EXPECT_EQ(rules_of(0, 1027), "VEXO.Audio  0.0.0.0;VEXO.Download  0.0.0.0;VEXO.Lumarium 0.0.0.0 ;");
}

} // namespace

} // namespace vexo::test::backup
