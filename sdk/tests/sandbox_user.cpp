// The user record through the user index under "/tmp" (local accounts) and the name service
// (domain and directory accounts), the index files themselves and their rebuilds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <shadow.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "account_fixture.hpp"
#include "vexocore/error.h"
#include "vexosdk/user.h"

namespace vexo::test::sdk {

namespace {

using testkit::read_file;
using testkit::write_file;

constexpr const char *kName = "/tmp/.db.user.name.5010";
constexpr const char *kUid = "/tmp/.db.user.uid.5010";
constexpr const char *kMisc = "/tmp/.db.user.misc.5010";
constexpr const char *kShadowDb = "/tmp/.db.user.shadow.5010";

struct UserPtr {
	VEXOUSER *p = nullptr;
	~UserPtr() { VEXOUserFree(p); }
};

// Runs fn in a child process and returns its exit status.
template <class Fn>
int in_child(Fn fn)
{
	const pid_t pid = ::fork();
	if (pid == 0)
		::_exit(fn());
	int status = 0;
	::waitpid(pid, &status, 0);
	return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(UserIndex, LocalAccountsThroughTheIndexFiles)
{
	lay_accounts();
	UserPtr u;
	ASSERT_EQ(0, VEXOUserGet("alice", &u.p));
	EXPECT_STREQ("Alice", u.p->name);
	EXPECT_STREQ("$6$alice", u.p->passwd);
	EXPECT_EQ(1026u, u.p->uid);
	EXPECT_EQ(100u, u.p->gid);
	EXPECT_STREQ("Alice :A;", u.p->description);
	EXPECT_STREQ("/var/services/homes/Alice", u.p->dir);
	EXPECT_STREQ("/bin/sh", u.p->shell);
	EXPECT_EQ(20500, u.p->expire);
	EXPECT_EQ(0, u.p->disallowChPasswd);
	EXPECT_STREQ("alice@example.com", u.p->mail);
	EXPECT_EQ(VEXO_AUTH_LOCAL, u.p->authType);

	// min equal to max: the password may not be changed; no account-settings line: no mail.
	ASSERT_EQ(0, VEXOUserGet("BOB", &u.p));
	EXPECT_EQ(1, u.p->disallowChPasswd);
	EXPECT_STREQ("", u.p->mail);
	// The line with an empty uid was skipped, the rest built.
	EXPECT_EQ(-1, VEXOUserGet("broken", &u.p));
	EXPECT_EQ(0x1D00, VLIBCErrGet());
	EXPECT_STREQ("bob", u.p->name); // a failed lookup leaves the record as it was
	EXPECT_EQ(-1, VEXOUserGet(nullptr, &u.p));
	EXPECT_EQ(0x0D00, VLIBCErrGet());

	// The files as stored: keys with their NUL, 17-byte uid keys, the current uid as 4 bytes.
	EXPECT_EQ(k("Alice:x:1026:100:Alice ;,A;;:/var/services/homes/Alice:/bin/sh"), value_of(kName, k("ALICE")));
	EXPECT_EQ(k("ALICE"), value_of(kUid, k("0000000000001026")));
	EXPECT_EQ(u32(1500), value_of(kUid, k("#CURRENT_UID")));
	EXPECT_EQ(k("Alice:1026:alice@example.com"), value_of(kMisc, k("ALICE")));
	EXPECT_EQ(k("Alice::19000:0:99999:7::20500:"), value_of(kShadowDb, k("ALICE")));
	EXPECT_EQ(k("bob::19000:99999:99999:7:::"), value_of(kShadowDb, k("BOB")));
	for (const char *f : {kName, kUid, kMisc, kShadowDb}) {
		struct stat st;
		ASSERT_EQ(0, ::lstat(f, &st)) << f;
		EXPECT_EQ(0644u, st.st_mode & 07777) << f;
		// A fresh index with a few records already has its full minimum size, or every open
		// would rebuild it.
		EXPECT_GE(st.st_size, 8192) << f;
	}
}

TEST(UserIndex, CurrentUidFromTheSettingsMarkOrTheLargestUid)
{
	const std::pair<std::string, uint32_t> cases[] = {
		{"#$_@UID__INDEX@_$1500$\n", 1500},
		{"#$_@UID__INDEX@_$900$\n", 65534},
		{"Alice:1026:a@b\n", 65534},
	};
	lay_accounts();
	int later = 0;
	for (auto &[conf, want] : cases) {
		write_file("/etc/vexouser.conf", conf);
		touch_later("/etc/vexouser.conf", later += 10);
		UserPtr u;
		ASSERT_EQ(0, VEXOUserGet("bob", &u.p));
		EXPECT_EQ(u32(want), value_of(kUid, k("#CURRENT_UID"))) << conf;
	}
}

TEST(UserIndex, DomainAndDirectoryAccountsFromTheNameService)
{
	lay_accounts();
	EXPECT_EQ(std::string::npos, read_file("/etc/passwd").find("dave"));
	UserPtr u;
	ASSERT_EQ(0, VEXOUserGet("CORP\\dave", &u.p));
	EXPECT_STREQ("CORP\\dave", u.p->name);
	EXPECT_STREQ("$6$dave", u.p->passwd);
	EXPECT_EQ(200001u, u.p->uid);
	EXPECT_EQ(-1, u.p->expire);
	EXPECT_EQ(VEXO_AUTH_DOMAIN, u.p->authType);
	EXPECT_STREQ("", u.p->mail);
	// Changed 19000 days after 1970 with a minimum of 5 days: long past.
	EXPECT_EQ(0, u.p->disallowChPasswd);

	ASSERT_EQ(0, VEXOUserGet("erin@dir", &u.p));
	EXPECT_STREQ("", u.p->passwd);
	EXPECT_EQ(VEXO_AUTH_LDAP, u.p->authType);
	EXPECT_EQ(-1, VEXOUserGet("CORP\\nobody", &u.p));
	EXPECT_EQ(0x1D00, VLIBCErrGet());
	EXPECT_FALSE(testkit::exists(kName)); // the index played no part
}

TEST(UserIndex, ByUidWithTheFtpRuleAndTheNameServiceFallback)
{
	lay_accounts();
	// uid 21 is read as the account "FTP", whatever the uid-21 line is called.
	write_file("/etc/passwd", read_file("/etc/passwd") + "anon:x:21:21::/:/bin/false\n");
	write_file("/etc/passwd", "root:x:0:0:root:/root:/bin/sh\nanon:x:21:21::/:/bin/false\n"
				  "Ftp:x:1100:100::/var/ftp:/bin/false\n");
	UserPtr u;
	ASSERT_EQ(0, VEXOUserGetByUID(21, &u.p));
	EXPECT_STREQ("Ftp", u.p->name);
	EXPECT_EQ(1100u, u.p->uid);
	ASSERT_EQ(0, VEXOUserGetByUID(0, &u.p));
	EXPECT_STREQ("root", u.p->name);
	ASSERT_EQ(0, VEXOUserGetByUID(200001, &u.p));
	EXPECT_STREQ("CORP\\dave", u.p->name);
	EXPECT_EQ(-1, VEXOUserGetByUID(4242, &u.p));
	EXPECT_EQ(0x1D00, VLIBCErrGet());
	EXPECT_EQ(-1, VEXOUserGetByUID(0, nullptr));
	EXPECT_EQ(0x0D00, VLIBCErrGet());
}

TEST(UserIndex, RebuildsOnATouchedSourceAShortOrAMissingFile)
{
	lay_accounts();
	UserPtr u;
	ASSERT_EQ(0, VEXOUserGet("alice", &u.p));
	EXPECT_EQ(20500, u.p->expire);

	write_file("/etc/shadow", "Alice:$6$alice:19000:0:99999:7::21000:\n", 0600);
	touch_later("/etc/shadow");
	ASSERT_EQ(0, VEXOUserGet("alice", &u.p));
	EXPECT_EQ(21000, u.p->expire);

	// A short index file (4096 bytes) and a missing one are built again.
	ASSERT_EQ(0, ::truncate(kMisc, 4096));
	ASSERT_EQ(0, ::unlink(kUid));
	ASSERT_EQ(0, VEXOUserGet("alice", &u.p));
	EXPECT_STREQ("alice@example.com", u.p->mail);
	EXPECT_GE(size_of(kMisc), 8192);
	EXPECT_EQ(k("ALICE"), value_of(kUid, k("0000000000001026")));
}

// Whether this process holds the name index open between lookups.
bool name_index_held()
{
	for (int fd = 0; fd < 1024; fd++) {
		char link[64], target[256];
		std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
		const ssize_t n = ::readlink(link, target, sizeof target - 1);
		if (n > 0 && std::string(target, static_cast<size_t>(n)) == kName)
			return true;
	}
	return false;
}

// The record as a fresh open of the index reads it.
std::string uncached(const char *upper)
{
	VEXO_USER_DB *db = VEXOUserDbOpen();
	UserPtr u;
	const int rc = db ? VEXOUserDbGet(db, upper, &u.p, 1) : -1;
	VEXOUserDbClose(db);
	return rc == 0 ? std::string(u.p->name) + "|" + u.p->passwd + "|" + u.p->description + "|" + u.p->mail + "|" +
				 std::to_string(u.p->uid) + "|" + std::to_string(u.p->expire)
		       : "<failed>";
}

std::string looked_up(const char *name)
{
	UserPtr u;
	return VEXOUserGet(name, &u.p) == 0 ? std::string(u.p->name) + "|" + u.p->passwd + "|" + u.p->description +
						      "|" + u.p->mail + "|" + std::to_string(u.p->uid) + "|" +
						      std::to_string(u.p->expire)
					    : "<failed>";
}

TEST(UserIndex, AKeptIndexSeesFilesRewrittenInTheSameSecondWithTheSameSize)
{
	lay_accounts();
	ASSERT_EQ(uncached("ALICE"), looked_up("alice"));
	// Index files changed within the clock tick of a lookup are not trusted on their stamp: the
	// handle is kept only once the tick has passed.
	for (int i = 0; i < 10000 && !name_index_held(); i++) {
		::usleep(1000);
		ASSERT_EQ(uncached("ALICE"), looked_up("alice"));
	}
	ASSERT_TRUE(name_index_held());

	// A rebuild renames new files in: the same size, the same second, a new description.
	std::string passwd = read_file("/etc/passwd");
	passwd.replace(passwd.find("Alice ;,A;;"), 11, "Alice ;,B;;");
	write_file("/etc/passwd", passwd);
	ASSERT_EQ(0, VEXOUserDbRebuild());
	EXPECT_EQ("Alice|$6$alice|Alice :B;|alice@example.com|1026|20500", looked_up("alice"));
	EXPECT_EQ(uncached("ALICE"), looked_up("alice"));

	// A write into the name file where it stands, of the same length.
	const std::string line = "Alice:x:1026:100:Alice ;,C;;:/var/services/homes/Alice:/bin/sh";
	VLIBBDB *db = VLIBCBdbOpen(kName, O_RDWR, 0);
	ASSERT_NE(nullptr, db);
	ASSERT_EQ(0, VLIBCBdbSet(db, "ALICE", 6, line.c_str(), static_cast<int>(line.size()) + 1));
	VLIBCBdbClose(db);
	EXPECT_EQ("Alice|$6$alice|Alice :C;|alice@example.com|1026|20500", looked_up("alice"));
	EXPECT_EQ(uncached("ALICE"), looked_up("alice"));
	EXPECT_EQ(uncached("BOB"), looked_up("bob"));
}

// A shadow entry as text, through VEXOUserShadowGet or straight from the name service.
std::string shadow_of(const char *name, bool direct)
{
	char *buf = nullptr;
	struct spwd *sp = nullptr;
	static struct spwd entry;
	static char text[4096];
	if (direct) {
		struct spwd *result = nullptr;
		sp = ::getspnam_r(name, &entry, text, sizeof text, &result) == 0 ? result : nullptr;
	} else {
		sp = VEXOUserShadowGet(name, nullptr, &buf);
	}
	std::string out = "<none>";
	if (sp)
		out = std::string(sp->sp_namp) + "|" + sp->sp_pwdp + "|" + std::to_string(sp->sp_lstchg) + "|" +
		      std::to_string(sp->sp_min) + "|" + std::to_string(sp->sp_max) + "|" + std::to_string(sp->sp_warn) +
		      "|" + std::to_string(sp->sp_inact) + "|" + std::to_string(sp->sp_expire) + "|" +
		      std::to_string(sp->sp_flag);
	if (!direct)
		std::free(sp);
	std::free(buf);
	return out;
}

TEST(UserIndex, ShadowEntriesReadOnceAnswerAsTheNameServiceAndFollowARewrite)
{
	lay_accounts();
	write_file("/etc/shadow", "root:$6$root:19000:0:99999:7:::\n"
				  "# a comment:x:1:2:3:4:5:6:\n"
				  "\n"
				  "  Alice:$6$alice:19000:0:99999:7::20500:\n"
				  "Alice:$6$second:1:1:1:1:1:1:\n"
				  "bob:$6$bob::::::::\n"
				  "bad line\n",
		   0600);
	// Past the clock tick of the write, so that the file read is kept.
	::usleep(20000);
	const char *names[] = {"root", "Alice", "alice", "bob", "bad line", "# a comment", "CORP\\dave", "nobody"};
	for (const char *n : names)
		EXPECT_EQ(shadow_of(n, true), shadow_of(n, false)) << n;
	EXPECT_EQ("Alice|$6$alice|19000|0|99999|7|-1|20500|18446744073709551615", shadow_of("Alice", false));

	// Rewritten in the same second with the same size: the new hash is read.
	std::string text = read_file("/etc/shadow");
	text.replace(text.find("$6$alice"), 8, "$6$ALICE");
	write_file("/etc/shadow", text, 0600);
	EXPECT_EQ("Alice|$6$ALICE|19000|0|99999|7|-1|20500|18446744073709551615", shadow_of("Alice", false));
	// Another source first in the switch: the name service is asked.
	write_file("/etc/nsswitch.conf", "passwd: files extrausers\nshadow: extrausers files\n");
	for (const char *n : names)
		EXPECT_EQ(shadow_of(n, true), shadow_of(n, false)) << n;
	write_file("/var/lib/extrausers/shadow", "Alice:$6$extra:19000:0:99999:7:::\n", 0600);
	EXPECT_EQ("Alice|$6$extra|19000|0|99999|7|-1|-1|18446744073709551615", shadow_of("Alice", false));
}

TEST(UserIndex, UntrustedIndexFilesAndTemporariesAreReplaced)
{
	lay_accounts();
	write_file("/etc/victim", "keep\n");
	// An index that is a link, one that others may write, one that is not root's.
	ASSERT_EQ(0, ::symlink("/etc/victim", kName));
	write_file(kMisc, std::string(9000, 'x'), 0666);
	write_file(kShadowDb, std::string(9000, 'x'), 0644);
	ASSERT_EQ(0, ::chown(kShadowDb, 65534, 65534));
	// A link planted where this process will write its temporary.
	const std::string tmp = std::string(kUid) + ".tmp." + std::to_string(::getpid());
	ASSERT_EQ(0, ::symlink("/etc/victim", tmp.c_str()));

	UserPtr u;
	ASSERT_EQ(0, VEXOUserGet("alice", &u.p));
	EXPECT_STREQ("alice@example.com", u.p->mail);
	EXPECT_EQ("keep\n", read_file("/etc/victim"));
	for (const char *f : {kName, kUid, kMisc, kShadowDb}) {
		struct stat st;
		ASSERT_EQ(0, ::lstat(f, &st)) << f;
		EXPECT_TRUE(S_ISREG(st.st_mode)) << f;
		EXPECT_EQ(0u, st.st_uid) << f;
		EXPECT_EQ(0644u, st.st_mode & 07777) << f;
	}
	EXPECT_FALSE(testkit::exists(tmp));
}

TEST(UserIndex, ReadersInOtherProcessesNeverSeeAPartialIndex)
{
	lay_accounts();
	UserPtr u;
	ASSERT_EQ(0, VEXOUserGet("alice", &u.p));
	pid_t readers[3];
	for (pid_t &r : readers) {
		r = ::fork();
		if (r == 0) {
			VEXOUSER *mine = nullptr;
			for (int i = 0; i < 150; i++)
				if (VEXOUserGet("alice", &mine) != 0 || mine->uid != 1026 ||
				    std::strcmp(mine->mail, "alice@example.com") != 0)
					::_exit(1);
			VEXOUserFree(mine);
			::_exit(0);
		}
	}
	for (int i = 0; i < 40; i++) {
		touch_later("/etc/passwd", i + 1);
		EXPECT_EQ(0, VEXOUserDbRebuild());
	}
	for (pid_t r : readers) {
		int status = 0;
		::waitpid(r, &status, 0);
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	}
}

TEST(UserIndex, WithoutRootRightsTheIndexIsOnlyRead)
{
	lay_accounts();
	UserPtr u;
	ASSERT_EQ(0, VEXOUserGet("alice", &u.p));
	// All three ids dropped: the library cannot switch back to root.
	auto drop = [] { return ::setresgid(65534, 65534, 65534) == 0 && ::setresuid(65534, 65534, 65534) == 0; };
	EXPECT_EQ(0, in_child([&] {
		if (!drop())
			return 10;
		VEXOUSER *mine = nullptr;
		if (VEXOUserGet("alice", &mine) != 0)
			return 1;
		// No shadow entry without root: the hash stays empty, the index gives the ageing.
		if (std::strcmp(mine->passwd, "") != 0 || mine->expire != 20500)
			return 2;
		if (VEXOUserSecretDbOpen() != nullptr || VLIBCErrGet() != 0x0300)
			return 3;
		VEXOUserFree(mine);
		return 0;
	}));
	// Only the effective uid dropped: the hash stays out of the record, but the library may
	// still switch back to root to rebuild a missing index.
	ASSERT_EQ(0, ::unlink(kUid));
	EXPECT_EQ(0, in_child([&] {
		if (::seteuid(65534) != 0)
			return 10;
		VEXOUSER *mine = nullptr;
		if (VEXOUserGet("alice", &mine) != 0 || std::strcmp(mine->passwd, "") != 0 || ::geteuid() != 65534)
			return 1;
		VEXOUserFree(mine);
		return 0;
	}));
	EXPECT_TRUE(testkit::exists(kUid));
	// A missing index cannot be built without root.
	ASSERT_EQ(0, ::unlink(kName));
	EXPECT_EQ(0, in_child([&] {
		if (!drop())
			return 10;
		VEXOUSER *mine = nullptr;
		return VEXOUserGet("alice", &mine) == -1 ? 0 : 1;
	}));
	EXPECT_FALSE(testkit::exists(kName));
}

TEST(UserIndex, DirectoryUserListWhenBound)
{
	lay_accounts();
	write_file("/etc/vexoinfo.conf", "ldapbinded=\"yes\"\n");
	write_file("/var/run/nslcd.pid", "77\n");
	write_file("/usr/vexo/etc/private/ldap_user", "frank@dir:\ngina@dir:x\n");
	VEXO_USER_DB *db = VEXOUserDbOpen();
	ASSERT_NE(nullptr, db);
	EXPECT_EQ(k("frank@dir:x:-1:-1:::"), value_of(kName, k("FRANK@DIR")));
	char name[64];
	EXPECT_EQ(1, VEXOUserDbCheckExist(db, "FRANK@DIR", name, sizeof name));
	EXPECT_STREQ("frank@dir", name);
	EXPECT_EQ(0, VEXOUserDbCheckExist(db, "GINA@DIR", nullptr, 0));
	EXPECT_EQ(0x1D00, VLIBCErrGet());
	// The stored name needs its NUL too.
	char small[5] = "zzzz";
	EXPECT_EQ(0, VEXOUserDbCheckExist(db, "ALICE", small, 5));
	EXPECT_EQ(0x0100, VLIBCErrGet());
	EXPECT_STREQ("", small);
	EXPECT_EQ(0, VEXOUserDbCheckExist(db, "CORP\\DAVE", name, sizeof name));
	EXPECT_EQ(0x0D00, VLIBCErrGet());
	VEXOUSER *u = nullptr;
	ASSERT_EQ(0, VEXOUserDbGet(db, "FRANK@DIR", &u, 1));
	EXPECT_EQ(UINT32_MAX, u->uid);
	EXPECT_EQ(-1, u->expire);
	VEXOUserFree(u);
	VEXOUserDbClose(db);
}

TEST(UserIndex, SecretIndexAndClearedPasswords)
{
	lay_accounts();
	write_file("/usr/vexo/etc/private/smbpasswd", "Alice:1026:LM:NT:[U          ]:LCT-1:\n", 0600);
	VEXO_USER_SECRET_DB *sec = VEXOUserSecretDbOpen();
	ASSERT_NE(nullptr, sec);
	EXPECT_EQ(k("Alice:1026:LM:NT:[U          ]:LCT-1:"), value_of("/tmp/.db.user.smb.5010", k("ALICE")));
	struct stat st;
	ASSERT_EQ(0, ::stat("/tmp/.db.user.smb.5010", &st));
	EXPECT_EQ(0600u, st.st_mode & 07777);
	VEXOUserSecretDbClose(sec);

	VEXO_USER_DB *db = VEXOUserDbOpen();
	ASSERT_NE(nullptr, db);
	const std::string line = "Alice:$6$leak:19000:0:99999:7:::";
	ASSERT_EQ(0, VLIBCBdbSet(db->pdbShadow, "ALICE", 6, line.c_str(), static_cast<int>(line.size()) + 1));
	EXPECT_EQ(0, VEXOUserDbClearPassword(db->pdbShadow));
	VEXOUserDbClose(db);
	EXPECT_EQ(k("Alice::19000:0:99999:7:::"), value_of(kShadowDb, k("ALICE")));
}

} // namespace

} // namespace vexo::test::sdk
