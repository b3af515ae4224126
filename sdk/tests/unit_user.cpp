// Account records and the parsers of stored account lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <shadow.h>
#include <string>

#include "vexocore/error.h"
#include "vexosdk/user.h"

namespace vexo::test::sdk {

namespace {

TEST(UserRecord, AuthTypeFollowsTheName)
{
	EXPECT_EQ(0, VEXOGetAuthType(nullptr));
	EXPECT_EQ(VEXO_AUTH_LOCAL, VEXOGetAuthType("alice"));
	EXPECT_EQ(VEXO_AUTH_DOMAIN, VEXOGetAuthType("CORP\\bob"));
	// A backslash decides before an at sign does, so a name holding both is a domain account.
	EXPECT_EQ(VEXO_AUTH_DOMAIN, VEXOGetAuthType("CORP\\bob@x"));
	EXPECT_EQ(VEXO_AUTH_LDAP, VEXOGetAuthType("carol@dir"));
	EXPECT_EQ(VEXO_AUTH_ALL, VEXO_AUTH_LOCAL | VEXO_AUTH_DOMAIN | VEXO_AUTH_LDAP);
}

TEST(UserRecord, OneBlockWithStringsAfterTheHead)
{
	VEXOUSER *u = nullptr;
	ASSERT_EQ(0, VEXOUserAlloc(&u, "alice", "$6$h", 1026, 100, "Alice A", "/home/alice", "/bin/sh", 20000, 1,
				   nullptr));
	const char *base = reinterpret_cast<const char *>(u);
	// The strings start right behind the struct. "alice" takes 6 bytes with its terminator, which
	// puts passwd at name + 6.
	EXPECT_EQ(base + sizeof(VEXOUSER), u->name);
	EXPECT_STREQ("alice", u->name);
	EXPECT_EQ(u->name + 6, u->passwd);
	EXPECT_STREQ("Alice A", u->description);
	EXPECT_STREQ("/bin/sh", u->shell);
	// The missing mail reads as the empty string at the block's last byte.
	EXPECT_EQ(base + u->size - 1, u->mail);
	EXPECT_STREQ("", u->mail);
	// The terms are name, passwd, description, home and shell, each with its terminator, 39 bytes
	// in all. The missing mail adds none, as it points at the terminator that ends the block.
	EXPECT_EQ(static_cast<int>(sizeof(VEXOUSER) + 6 + 5 + 8 + 12 + 8), u->size);
	EXPECT_EQ(1026u, u->uid);
	EXPECT_EQ(100u, u->gid);
	EXPECT_EQ(20000, u->expire);
	EXPECT_EQ(1, u->disallowChPasswd);
	EXPECT_EQ(VEXO_AUTH_LOCAL, u->authType);
	EXPECT_EQ(0, u->reserved);

	// Reused for another account; strings from inside the block are refused.
	ASSERT_EQ(0, VEXOUserAlloc(&u, "CORP\\bob", "", 5000, 5000, "", "/", "/bin/false", -1, 0, "b@corp"));
	// Fields are read through u again after the second call, since a reused block may have moved
	// and earlier pointers into it may be stale.
	EXPECT_STREQ("CORP\\bob", u->name);
	EXPECT_STREQ("b@corp", u->mail);
	EXPECT_EQ(VEXO_AUTH_DOMAIN, u->authType);
	VEXOUSER *before = u;
	// The name passed in lies in the very block that would be overwritten. The refusal leaves u as
	// it was, so the caller still owns the block and frees it once below.
	EXPECT_EQ(-1, VEXOUserAlloc(&u, u->name, "", 1, 1, "", "", "", -1, 0, ""));
	EXPECT_EQ(0x0D00, VLIBCErrGet());
	EXPECT_EQ(before, u);
	EXPECT_EQ(-1, VEXOUserAlloc(&u, "", "", 1, 1, "", "", "", -1, 0, ""));
	EXPECT_EQ(-1, VEXOUserAlloc(nullptr, "x", "", 1, 1, "", "", "", -1, 0, ""));
	VEXOUserFree(u);
	VEXOUserFree(nullptr);
}

TEST(UserUnpack, PasswdShadowAndSmbpasswdLines)
{
	// The caller owns the parsed record and releases it with a single free; the fields must not be
	// read after that.
	struct passwd *pw = VEXOUserUnpackPasswd("alice:x:1026:100:Alice;,A:/home/alice:/bin/sh");
	ASSERT_NE(nullptr, pw);
	EXPECT_STREQ("alice", pw->pw_name);
	EXPECT_EQ(1026u, pw->pw_uid);
	EXPECT_EQ(100u, pw->pw_gid);
	EXPECT_STREQ("Alice;,A", pw->pw_gecos); // decoded by the record, not the parser
	std::free(pw);
	// A uid written "0" is valid.
	pw = VEXOUserUnpackPasswd("root:x:0:0::/root:/bin/sh");
	ASSERT_NE(nullptr, pw);
	EXPECT_EQ(0u, pw->pw_uid);
	std::free(pw);

	struct spwd *sp = VEXOUserUnpackShadow("alice:$6$h:::::::");
	ASSERT_NE(nullptr, sp);
	EXPECT_STREQ("$6$h", sp->sp_pwdp);
	// Empty shadow fields take defaults: last change 1, minimum 0, maximum 99999 and expiry -1 for
	// none. An empty uid in a passwd line is refused instead.
	EXPECT_EQ(1, sp->sp_lstchg);
	EXPECT_EQ(0, sp->sp_min);
	EXPECT_EQ(99999, sp->sp_max);
	EXPECT_EQ(-1, sp->sp_expire);
	std::free(sp);
	// An empty password field is accepted, and the numbers that are present replace the defaults.
	sp = VEXOUserUnpackShadow("bob::19000:5:90:7:3:20500:");
	ASSERT_NE(nullptr, sp);
	EXPECT_EQ(19000, sp->sp_lstchg);
	EXPECT_EQ(90, sp->sp_max);
	EXPECT_EQ(20500, sp->sp_expire);
	std::free(sp);

	VEXO_SMBPASSWD *smb = VEXOUserUnpackSmbpasswd("alice:1026:LMHASH:NTHASH:[U          ]:LCT-5F000000:");
	ASSERT_NE(nullptr, smb);
	EXPECT_STREQ("alice", smb->szName);
	EXPECT_EQ(1026u, smb->uid);
	EXPECT_STREQ("NTHASH", smb->szNTHash);
	EXPECT_STREQ("LCT-5F000000", smb->szLastChange);
	std::free(smb);

	struct Bad {
		std::string line;
		int kind; // 0 passwd, 1 shadow, 2 smbpasswd
		int code;
	};
	// A wrong field count or a malformed number gives 0x4000, an empty name 0x1A00. Shadow lines
	// need all eight colons, so the first shadow row fails with seven, and an smbpasswd line must
	// keep the colon after its last field.
	const Bad bad[] = {
		{"alice:x:1026:100:A:/home/alice", 0, 0x4000},
		{"alice:x:1026:100:A:B:/home/alice:/bin/sh", 0, 0x4000},
		{"alice:x::100:A:/home:/bin/sh", 0, 0x4000},
		{"alice:x:12a:100:A:/home:/bin/sh", 0, 0x4000},
		{":x:1:1:A:/home:/bin/sh", 0, 0x1A00},
		{"alice:x:1:2:3:4:5:6", 1, 0x4000},
		{"alice:x:1:2:x:4:5:6:", 1, 0x4000},
		{":x:1:2:3:4:5:6:", 1, 0x1A00},
		{"alice:zz:L:N:F:T:", 2, 0x4000},
		{"alice:1:L:N:F:T", 2, 0x4000},
	};
	for (auto &b : bad) {
		// The three parsers return unrelated pointer types, so each is cast to void * to give the
		// conditional one type.
		void *r = b.kind == 0 ? static_cast<void *>(VEXOUserUnpackPasswd(b.line.c_str()))
			  : b.kind == 1 ? static_cast<void *>(VEXOUserUnpackShadow(b.line.c_str()))
					: static_cast<void *>(VEXOUserUnpackSmbpasswd(b.line.c_str()));
		EXPECT_EQ(nullptr, r) << b.line;
		EXPECT_EQ(b.code, VLIBCErrGet()) << b.line;
		// Does nothing for the expected null; it releases the record if a bad line was parsed
		// after all.
		std::free(r);
	}
}

} // namespace

} // namespace vexo::test::sdk
