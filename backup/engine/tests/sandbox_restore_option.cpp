// The option tree of a configuration backup, by the platform's capabilities, with and without
// shares and an opened backup; JSON is compared as values (jsoncpp orders object members).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <json/reader.h>
#include <json/value.h>

#include "confbkp_fixture.hpp"
#include "testkit/tempdir.hpp"
#include "vexobackup/restore_option.hpp"

namespace vexo::test::backup {

namespace {

using VEXO::Backup::OptionTree;
using VEXO::Backup::ServiceNode;

// A parse error fails the test with the parser's message but does not end it; the caller then
// compares whatever value was built so far.
Json::Value parse(const std::string &text)
{
	Json::Value v;
	Json::CharReaderBuilder b;
	std::string err;
	std::unique_ptr<Json::CharReader> r(b.newCharReader());
	EXPECT_TRUE(r->parse(text.data(), text.data() + text.size(), &v, &err)) << err;
	return v;
}

// The text stands for the whole capability file: a key not named in lines is absent, so
// platform("") describes a platform with none of the optional services. Call it before building
// the tree that should see it.
void platform(const std::string &lines)
{
	std::filesystem::create_directories("/etc.defaults");
	testkit::write_file("/etc.defaults/vexoinfo.conf", lines);
}

// Gives the service keys as one comma-separated string in tree order. The null second argument
// asks for the keys without their texts. The list goes in by address, so the pointer freed is the
// one the call left behind.
std::string keys_of(const OptionTree &tree)
{
	VLIBSZLIST *keys = VLIBCSzListAlloc(512);
	EXPECT_EQ(tree.BackupServiceList(&keys, nullptr), 0);
	const std::string out = joined(keys);
	VLIBCSzListFree(keys);
	return out;
}

TEST(OptionTreeShape, WithoutABackupOnlyCategoriesAndServices)
{
	platform("supportdomain=\"yes\"\nsupportldap=\"yes\"\nnetbkp=\"yes\"\n");
	// A null context means no opened backup, so service nodes carry no summary lines. The true
	// asks for shares, which puts "share" into the first category.
	const OptionTree tree(nullptr, true);
	Json::Value out;
	tree.RestoreTreeGet(out);
	// A category's id is the ids of its children joined by commas, and workgroup_domain_ldap is a
	// service at the top level with no category around it. The order of array elements counts in
	// the comparison.
	const Json::Value want = parse(R"([
	  {"type": "category", "text": "confbackup:confbkp_user_group_share", "id": "user,group,share", "children": [
	    {"type": "service", "id": "user", "text": "controlpanel:leaf_user"},
	    {"type": "service", "id": "group", "text": "controlpanel:leaf_group"},
	    {"type": "service", "id": "share", "text": "tree:leaf_sharefolder"}]},
	  {"type": "service", "id": "workgroup_domain_ldap", "text": "confbackup:confbkp_domain_ldap"},
	  {"type": "category", "text": "confbackup:confbkp_data_service",
	   "id": "cifs,afp,nfs,ftp,netbkp,webdav,webservice,snmp", "children": [
	    {"type": "service", "id": "cifs", "text": "network:wnds_file_service"},
	    {"type": "service", "id": "afp", "text": "network:apple_subject"},
	    {"type": "service", "id": "nfs", "text": "tree:leaf_nfs"},
	    {"type": "service", "id": "ftp", "text": "tree:leaf_ftp"},
	    {"type": "service", "id": "netbkp", "text": "tree:leaf_netbkpservice"},
	    {"type": "service", "id": "webdav", "text": "tree:leaf_webdav"},
	    {"type": "service", "id": "webservice", "text": "controlpanel:leaf_service"},
	    {"type": "service", "id": "snmp", "text": "tree:leaf_snmp"}]},
	  {"type": "category", "text": "confbackup:confbkp_other", "id": "homeservice,passwdstrength,scheduler,diskreport",
	   "children": [
	    {"type": "service", "id": "homeservice", "text": "confbackup:confbkp_home_service"},
	    {"type": "service", "id": "passwdstrength", "text": "passwd:passwd_strength_title"},
	    {"type": "service", "id": "scheduler", "text": "confbackup:confbkp_task_scheduler"},
	    {"type": "service", "id": "diskreport", "text": "confbackup:confbkp_disk_report"}]}
	])");
	EXPECT_EQ(out, want) << out.toStyledString();
}

TEST(OptionTreeShape, TheServiceListFollowsSharesAndCapabilities)
{
	// Domain and LDAP support together give "workgroup_domain_ldap"; with domain support alone, or
	// neither, the key is "workgroup". "netbkp" appears only with its own capability and "share"
	// only when shares are asked for.
	const struct {
		const char *platform;
		bool shares;
		const char *keys;
	} kCases[] = {
		{"supportdomain=\"yes\"\nsupportldap=\"yes\"\nnetbkp=\"yes\"\n", false,
		 "user,group,workgroup_domain_ldap,cifs,afp,nfs,ftp,netbkp,webdav,webservice,snmp,homeservice,"
		 "passwdstrength,scheduler,diskreport"},
		{"supportdomain=\"yes\"\n", true,
		 "user,group,share,workgroup,cifs,afp,nfs,ftp,webdav,webservice,snmp,homeservice,passwdstrength,"
		 "scheduler,diskreport"},
		{"", false,
		 "user,group,workgroup,cifs,afp,nfs,ftp,webdav,webservice,snmp,homeservice,passwdstrength,scheduler,"
		 "diskreport"},
	};
	for (const auto &c : kCases) {
		SCOPED_TRACE(c.platform);
		platform(c.platform);
		const OptionTree tree(nullptr, c.shares);
		EXPECT_EQ(keys_of(tree), c.keys);
		Json::Value out;
		tree.RestoreTreeGet(out);
		// The category's id must shrink with its children: without shares it is "user,group".
		EXPECT_EQ(out[0]["id"], c.shares ? "user,group,share" : "user,group");
	}
	platform("");
	const OptionTree tree(nullptr, false);
	// Keys and texts run in parallel. Index 2 is "workgroup" in the key list
	// "user,group,workgroup,...", so its text must be the one at index 2 here.
	VLIBSZLIST *keys = VLIBCSzListAlloc(512), *texts = VLIBCSzListAlloc(512);
	ASSERT_EQ(tree.BackupServiceList(&keys, &texts), 0);
	EXPECT_EQ(keys->nItem, texts->nItem);
	EXPECT_STREQ(VLIBCSzListGet(texts, 2), "network:wnds_group");
	VLIBCSzListFree(keys);
	VLIBCSzListFree(texts);
	// A null key list is refused with -1.
	VLIBSZLIST *none = nullptr;
	EXPECT_EQ(tree.BackupServiceList(&none, nullptr), -1);
}

// A summary function with fixed lines that ignores the backup, so the test depends on
// NodeServiceCreate alone and not on the content of a database.
int list_two(VEXO_CONFBKP *, ServiceNode &node)
{
	node.appendOnOff("ftp:ftp_enable", 1);
	node.appendInt("ftp:ftp_port", 21);
	return 0;
}
// Succeeds without adding a line, the case of a service that has nothing to show.
int list_nothing(VEXO_CONFBKP *, ServiceNode &)
{
	return 0;
}

TEST_F(BackupFolder, AServiceNodeOnABackupCarriesItsSummaryLines)
{
	VEXO_CONFBKP *ctx = open();
	ASSERT_NE(ctx, nullptr);
	{
		// The tree was built on ctx, so this block ends its life before close(ctx).
		const OptionTree tree(ctx, false);
		// The switch value 1 becomes the text key "common:enabled" under value_multi, while the
		// port stays a number under value.
		EXPECT_EQ(tree.NodeServiceCreate("ftp", "tree:leaf_ftp", list_two), parse(R"(
		  {"type": "service", "id": "ftp", "text": "tree:leaf_ftp", "children": [
		    {"type": "info", "text": "ftp:ftp_enable", "value_multi": "common:enabled"},
		    {"type": "info", "text": "ftp:ftp_port", "value": 21}]})"));
		// Three outcomes must stay distinct: a function that adds lines gives an array, one that
		// adds none gives "children" as null, and a service without a function has no "children"
		// member at all.
		const Json::Value empty = tree.NodeServiceCreate("ftp", "tree:leaf_ftp", list_nothing);
		ASSERT_TRUE(empty.isMember("children"));
		EXPECT_TRUE(empty["children"].isNull());
		const Json::Value plain = tree.NodeServiceCreate("scheduler", "t", nullptr);
		EXPECT_FALSE(plain.isMember("children"));
	}
	// Without an opened backup the summary function is passed but must add no children.
	const OptionTree bare(nullptr, false);
	EXPECT_FALSE(bare.NodeServiceCreate("ftp", "tree:leaf_ftp", list_two).isMember("children"));
	close(ctx);

	// The node appends to this array through the pointer it is given, so the array has to outlive
	// it. Null labels and null values must arrive as empty strings, not as JSON null or a missing
	// member.
	Json::Value lines(Json::arrayValue);
	ServiceNode node(&lines);
	node.appendOnOff("a", 0);
	node.appendStr("b", nullptr);
	node.appendStr(nullptr, "x");
	node.appendMultiLan("c", nullptr);
	EXPECT_EQ(lines, parse(R"([
	  {"type": "info", "text": "a", "value_multi": "common:disabled"},
	  {"type": "info", "text": "b", "value": ""},
	  {"type": "info", "text": "", "value": "x"},
	  {"type": "info", "text": "c", "value_multi": ""}])"));
}

} // namespace

} // namespace vexo::test::backup
