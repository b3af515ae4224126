// The group index under "/tmp" (member lists cleaned against the user index) and the
// extra-administrator lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "account_fixture.hpp"
#include "vexocore/error.h"
#include "vexosdk/group.h"

namespace vexo::test::sdk {

namespace {

using testkit::read_file;
using testkit::write_file;

constexpr const char *kName = "/tmp/.db.group.name.5010";
constexpr const char *kId = "/tmp/.db.group.id.5010";
constexpr const char *kDesc = "/tmp/.db.group.desc.5010";

void lay_groups(const std::string &mark = "#$_@GID__INDEX@_$70000$\n")
{
	// Members of every kind, and a gid that is no number.
	lay_accounts(index_accounts()
			     .raw(testkit::AccountFile::Group, mark)
			     .group("root", 0)
			     .group("users", 100, "bob,ALICE,nobody,@netgroup,CORP\\dave,ghost,alice,,NoBody")
			     .group("empty", 101)
			     .raw(testkit::AccountFile::Group, "bad:x:zz:bob\n")
			     .group("admins", 1100, "bob")
			     .group_desc("users", "All users")
			     .group_desc("admins", "Administrators"));
}

std::vector<uint32_t> ids(const uint32_t *p)
{
	std::vector<uint32_t> v;
	for (; p && *p; p++)
		v.push_back(*p);
	return v;
}

TEST(GroupIndex, MembersCleanedToKnownLocalAccounts)
{
	lay_groups();
	VEXO_GROUP_DB *db = VEXOGroupDbOpen();
	ASSERT_NE(nullptr, db);
	EXPECT_EQ(k("users:x:100:bob,Alice"), value_of(kName, k("USERS")));
	EXPECT_EQ(k("empty:x:101:"), value_of(kName, k("EMPTY")));
	EXPECT_EQ("<missing>", value_of(kName, k("BAD")));
	EXPECT_EQ(k("USERS"), value_of(kId, k("0000000000000100")));
	EXPECT_EQ(u32(70000), value_of(kId, k("#CURRENT_GID")));
	EXPECT_EQ(k("users:All users"), value_of(kDesc, k("USERS")));
	for (const char *f : {kName, kId, kDesc}) {
		struct stat st;
		ASSERT_EQ(0, ::stat(f, &st));
		EXPECT_EQ(0644u, st.st_mode & 07777);
		EXPECT_GE(st.st_size, 8192);
	}
	// The private user index of the build is gone again.
	EXPECT_FALSE(testkit::exists("/tmp/.db.user.name.5010.tmpdb." + std::to_string(::getpid())));

	char name[16];
	EXPECT_EQ(1, VEXOGroupDbCheckExist(db, "ADMINS", name, sizeof name));
	EXPECT_STREQ("admins", name);
	char exact[6] = "zzzzz"; // "users" without room for the NUL
	EXPECT_EQ(0, VEXOGroupDbCheckExist(db, "USERS", exact, 5));
	EXPECT_EQ(0x0100, VLIBCErrGet());
	EXPECT_EQ(0, VEXOGroupDbCheckExist(db, "NONE", nullptr, 0));
	EXPECT_EQ(0x1800, VLIBCErrGet());
	VEXOGroupDbClose(db);
}

TEST(GroupIndex, CurrentGidAndRebuildOnChange)
{
	const std::pair<std::string, uint32_t> cases[] = {
		{"#$_@GID__INDEX@_$70000$\n", 70000}, {"#$_@GID__INDEX@_$1000$\n", 1100}, {"", 1100}};
	int later = 0;
	for (auto &[mark, want] : cases) {
		lay_groups(mark);
		touch_later("/etc/group", later += 10);
		VEXO_GROUP_DB *db = VEXOGroupDbOpen();
		ASSERT_NE(nullptr, db);
		VEXOGroupDbClose(db);
		EXPECT_EQ(u32(want), value_of(kId, k("#CURRENT_GID"))) << mark;
	}
	write_file("/etc/group_desc", "users:Everyone\n");
	touch_later("/etc/group_desc", 50);
	VEXOGroupDbClose(VEXOGroupDbOpen());
	EXPECT_EQ(k("users:Everyone"), value_of(kDesc, k("USERS")));
}

TEST(GroupIndex, DirectoryGroupsWhenBound)
{
	lay_groups();
	write_file("/etc/vexoinfo.conf", "ldapbinded=\"yes\"\n");
	write_file("/var/run/nslcd.pid", "77\n");
	write_file("/usr/vexo/etc/private/ldap_group", "staff@dir:\nodd@dir:x\n");
	VEXOGroupDbClose(VEXOGroupDbOpen());
	EXPECT_EQ(k("staff@dir:x:-1:"), value_of(kName, k("STAFF@DIR")));
	EXPECT_EQ("<missing>", value_of(kName, k("ODD@DIR")));
}

TEST(ExtraAdmin, ListsWrittenAndReadBack)
{
	::mkdir("/usr/vexo", 0755);
	::mkdir("/usr/vexo/etc", 0755);
	uint32_t *lu = static_cast<uint32_t *>(std::malloc(4)), *lg = nullptr, *du = nullptr, *dg = nullptr;
	lu[0] = 99;
	// No file: nothing is written.
	EXPECT_EQ(0, VEXOGroupExtraAdminGet("web", &lu, &lg, nullptr, nullptr));
	EXPECT_EQ(99u, lu[0]);

	const uint32_t users[] = {1026, 1027, 0}, groups[] = {100, 0};
	ASSERT_EQ(0, VEXOGroupExtraAdminSet("web", users, groups, nullptr, nullptr));
	EXPECT_EQ("{\"local_uid\":[1026,1027],\"local_gid\":[100],\"directory_uid\":[],\"directory_gid\":[]}",
		  read_file("/usr/vexo/etc/extra-admin-web"));
	ASSERT_EQ(1, VEXOGroupExtraAdminGet("web", &lu, &lg, &du, &dg));
	EXPECT_EQ((std::vector<uint32_t>{1026, 1027}), ids(lu));
	EXPECT_EQ((std::vector<uint32_t>{100}), ids(lg));
	EXPECT_TRUE(ids(du).empty());

	ASSERT_EQ(0, VEXOGroupExtraAdminSet("web", nullptr, nullptr, nullptr, nullptr));
	EXPECT_EQ("{\"local_uid\":[],\"local_gid\":[],\"directory_uid\":[],\"directory_gid\":[]}",
		  read_file("/usr/vexo/etc/extra-admin-web"));
	EXPECT_FALSE(testkit::exists("/usr/vexo/etc/extra-admin-web." + std::to_string(::getpid())));

	write_file("/usr/vexo/etc/extra-admin-ftp", "{\"local_uid\":[7]}");
	ASSERT_EQ(1, VEXOGroupExtraAdminGet("ftp", &lu, &lg, &du, &dg));
	EXPECT_EQ((std::vector<uint32_t>{7}), ids(lu));
	EXPECT_TRUE(ids(lg).empty() && ids(du).empty() && ids(dg).empty());
	write_file("/usr/vexo/etc/extra-admin-ftp", "{not json");
	EXPECT_EQ(0, VEXOGroupExtraAdminGet("ftp", &lu, nullptr, nullptr, nullptr));
	EXPECT_EQ(0x4000, VLIBCErrGet());

	// Categories that are empty or leave the folder are refused.
	for (const char *bad : {"", "../etc/passwd", "a/b", ".."}) {
		EXPECT_EQ(-1, VEXOGroupExtraAdminSet(bad, users, nullptr, nullptr, nullptr)) << bad;
		EXPECT_EQ(0x0D00, VLIBCErrGet());
		EXPECT_EQ(-1, VEXOGroupExtraAdminGet(bad, &lu, nullptr, nullptr, nullptr)) << bad;
	}
	EXPECT_EQ(-1, VEXOGroupExtraAdminGet(nullptr, &lu, nullptr, nullptr, nullptr));
	std::free(lu);
	std::free(lg);
	std::free(du);
	std::free(dg);
}

} // namespace

} // namespace vexo::test::sdk
