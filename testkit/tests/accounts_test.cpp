// The accounts fixture, laid from inside a root and into a sandbox from outside.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>

#include "testkit/accounts.hpp"
#include "testkit/tempdir.hpp"

namespace vexo::test::kit {

namespace {

using testkit::AccountFile;
using testkit::Accounts;

// Returns only the permission bits: a regular file's 0100600 masked with 07777 gives 0600. A
// failed stat gives 0, so a missing file fails the comparisons below instead of passing unnoticed.
unsigned mode_of(const std::string &path)
{
	struct stat st{};
	return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(AccountsFixture, LaysEachFileInTheAppliancesFormsInTheOrderGiven)
{
	// Calls for different files may be mixed, since each file keeps its own order: the raw
	// "broken" line lands between admin and guest in passwd although shadow and group lines follow
	// later.
	Accounts()
		.passwd("admin", 1024, 100, "System default user", "/var/services/homes/admin")
		.raw(AccountFile::Passwd, "broken:x::100::/:/bin/sh\n")
		.passwd("guest", 1025, 100, "", "/nonexist", "/sbin/nologin")
		.shadow("admin", "$6$a$admin")
		.shadow("guest", "$6$g$guest", "19000:0:99999:7:::19500:")
		.vexouser("admin", "admin@example.com")
		.vexouser("guest")
		.uid_index(1500)
		.smbpasswd("admin", 1024, "LM", "NT")
		.group("users", 100, "admin,guest")
		.group("staff", 102)
		.group_desc("users", "All users")
		.raw(AccountFile::ExtraPasswd, "CORP\\dave:x:200001:200000:Dave:/home/dave:/bin/sh\n")
		.raw(AccountFile::LdapUser, "frank@dir:\n")
		.lay();

	// A passwd call without a shell gets /bin/sh, while the raw line goes in unchanged, empty uid
	// included.
	EXPECT_EQ(testkit::read_file("/etc/passwd"), "admin:x:1024:100:System default user:/var/services/homes/admin:/bin/sh\n"
						     "broken:x::100::/:/bin/sh\n"
						     "guest:x:1025:100::/nonexist:/sbin/nologin\n");
	// The third argument replaces the whole default tail "19000:0:99999:7:::" and is not appended
	// to it.
	EXPECT_EQ(testkit::read_file("/etc/shadow"), "admin:$6$a$admin:19000:0:99999:7:::\n"
						     "guest:$6$g$guest:19000:0:99999:7:::19500:\n");
	// The uid index line heads the file even though uid_index() was called after both users.
	EXPECT_EQ(testkit::read_file("/etc/vexouser.conf"), "#$_@UID__INDEX@_$1500$\nadmin::admin@example.com\nguest::\n");
	EXPECT_EQ(testkit::read_file("/usr/vexo/etc/private/smbpasswd"), "admin:1024:LM:NT:[U          ]:LCT-0:\n");
	EXPECT_EQ(testkit::read_file("/etc/group"), "users:x:100:admin,guest\nstaff:x:102:\n");
	EXPECT_EQ(testkit::read_file("/etc/group_desc"), "users:All users\n");
	EXPECT_EQ(testkit::read_file("/var/lib/extrausers/passwd"), "CORP\\dave:x:200001:200000:Dave:/home/dave:/bin/sh\n");
	EXPECT_EQ(testkit::read_file("/usr/vexo/etc/private/ldap_user"), "frank@dir:\n");
	EXPECT_FALSE(testkit::exists("/var/lib/extrausers/shadow"));

	// What holds a hash is for root alone; the name service reads the rest.
	EXPECT_EQ(mode_of("/etc/shadow"), 0600u);
	EXPECT_EQ(mode_of("/usr/vexo/etc/private/smbpasswd"), 0600u);
	EXPECT_EQ(mode_of("/etc/passwd"), 0644u);
	// The C library parses the laid file here, so guest must be found although a malformed line
	// stands before it.
	const passwd *pw = ::getpwnam("guest");
	ASSERT_NE(pw, nullptr);
	EXPECT_EQ(pw->pw_uid, 1025u);
	EXPECT_STREQ(pw->pw_shell, "/sbin/nologin");
	const group *gr = ::getgrnam("users");
	ASSERT_NE(gr, nullptr);
	// gr_mem ends with a null pointer, so a list holding admin alone stops here and never reaches
	// the string comparison.
	ASSERT_NE(gr->gr_mem[1], nullptr);
	EXPECT_STREQ(gr->gr_mem[1], "guest");
}

TEST(AccountsFixture, ReplacesOnlyTheFilesItWasGivenAndLaysTheLocalSetEmptyWhenAsked)
{
	testkit::write_file("/etc/group", "root:x:0:\n");
	testkit::write_file("/etc/shadow", "old\n", 0644);
	Accounts().passwd("amy", 1026).lay();
	EXPECT_EQ(testkit::read_file("/etc/passwd"), "amy:x:1026:100::/:/bin/sh\n");
	EXPECT_EQ(testkit::read_file("/etc/group"), "root:x:0:\n");
	EXPECT_EQ(testkit::read_file("/etc/shadow"), "old\n");

	// Unlike the lay() above, all_local() also empties the files that got no lines, so the old
	// group and shadow contents go. mode() overrides the 0600 that shadow gets by default.
	Accounts().passwd("amy", 1026).all_local().mode(AccountFile::Shadow, 0640).lay();
	for (const char *f : {"/etc/shadow", "/etc/group", "/etc/group_desc", "/etc/vexouser.conf",
			      "/usr/vexo/etc/private/smbpasswd"})
		EXPECT_EQ(testkit::read_file(f), "") << f;
	EXPECT_EQ(mode_of("/etc/shadow"), 0640u);

	// A whole text in place of the lines given so far (the uid index with them).
	const Accounts replaced = Accounts()
					  .uid_index(1500)
					  .vexouser("amy")
					  .replace(AccountFile::VexoUser, "odd\n")
					  .smbpasswd("amy", 1026, "LM", "NT", "5F000000");
	// text() is asked without a lay(). The expected text has neither amy's line nor the index line
	// for 1500.
	EXPECT_EQ(replaced.text(AccountFile::VexoUser), "odd\n");
	EXPECT_EQ(replaced.text(AccountFile::Smbpasswd), "amy:1026:LM:NT:[U          ]:LCT-5F000000:\n");
}

} // namespace

} // namespace vexo::test::kit
