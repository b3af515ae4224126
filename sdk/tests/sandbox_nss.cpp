// The name-service switch: sources added to and removed from "/etc/nsswitch.conf", and the
// LDAP binding state.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexosdk/nss.h"

namespace vexo::test::sdk {

namespace {

using testkit::read_file;
using testkit::write_file;

constexpr const char *kConf = "/etc/nsswitch.conf";

// Each case lays the whole file anew, so nothing of an earlier case is left and the expected text
// can be written out in full.
void lay(const std::string &text)
{
	write_file(kConf, text);
}

TEST(NssSwitch, WinbindAndLdapSwitchesOrderTheSources)
{
	struct Case {
		int (*fn)(int);
		int on;
		std::string before, after;
	};
	// The source being switched on comes first of the two: the winbind switch gives "files winbind
	// ldap", the LDAP switch "files ldap winbind". Switching LDAP off takes out both sources too,
	// even where the three lines differ, and leaves the hosts line alone.
	const Case cases[] = {
		{VEXOWinNssSwitch, 1, "passwd: files\nshadow: files\ngroup: files\n",
		 "passwd: files winbind ldap\nshadow: files winbind ldap\ngroup: files winbind ldap\n"},
		{VEXOLDAPNssSwitch, 1, "passwd: files\nshadow: files\ngroup: files\n",
		 "passwd: files ldap winbind\nshadow: files ldap winbind\ngroup: files ldap winbind\n"},
		// Switching winbind off drops ldap as well.
		{VEXOWinNssSwitch, 0, "passwd: files winbind ldap\nshadow: files winbind ldap\ngroup: files winbind ldap\n",
		 "passwd: files\nshadow: files\ngroup: files\n"},
		{VEXOLDAPNssSwitch, 0, "passwd: files ldap\nshadow: files\ngroup: files ldap winbind\nhosts: files\n",
		 "passwd: files\nshadow: files\ngroup: files\nhosts: files\n"},
	};
	for (auto &c : cases) {
		lay(c.before);
		EXPECT_EQ(0, c.fn(c.on)) << c.before;
		EXPECT_EQ(c.after, read_file(kConf)) << c.before;
	}
}

TEST(NssSwitch, ASwitchThatFailsPartWayLeavesTheFileAsItWas)
{
	// No shadow line: passwd is switched before shadow fails, and must be put back.
	const std::string before = "passwd: files winbind ldap\ngroup: files winbind ldap\n";
	// With on = 1 passwd already names both sources, yet the missing shadow line must still fail
	// the call.
	for (int on : {0, 1}) {
		lay(before);
		EXPECT_EQ(-1, VEXOWinNssSwitch(on));
		EXPECT_EQ(before, read_file(kConf)) << on;
		EXPECT_EQ(VLIBC_ERR_MALFORMED, VLIBCErrGet()) << on;
	}
}

TEST(NssSwitch, SetChangesTheLineReadAndNoOther)
{
	// A comment and another database mention "group:" before the group line itself.
	lay("# group: files is the default\nnetgroup: files # like group: files\ngroup: files\n");
	// "group:" also stands in the comment line, inside "netgroup:" and in that line's trailing
	// comment, so a plain text search would change the wrong place.
	EXPECT_EQ(0, VEXOLDAPNssSet("group", "ldap", 1));
	EXPECT_EQ("# group: files is the default\nnetgroup: files # like group: files\ngroup: files ldap\n",
		  read_file(kConf));
	// Taking the source off must give back the laid text byte for byte, with no space left after
	// "files".
	EXPECT_EQ(0, VEXOLDAPNssSet("group", "ldap", 0));
	EXPECT_EQ("# group: files is the default\nnetgroup: files # like group: files\ngroup: files\n",
		  read_file(kConf));
}

TEST(NssSwitch, NothingToChangeAndBadCalls)
{
	// Three calls that succeed without a change: removing a source that is absent, adding one that
	// is present, and an on value of 7, which adds nothing.
	lay("passwd: files\n");
	EXPECT_EQ(0, VEXOLDAPNssSet("passwd", "winbind", 0));
	EXPECT_EQ(0, VEXOLDAPNssSet("passwd", "files", 1));
	EXPECT_EQ(0, VEXOLDAPNssSet("passwd", "ldap", 7));
	EXPECT_EQ("passwd: files\n", read_file(kConf));

	// A database without a line is an error, unlike an absent source on a line that exists.
	EXPECT_EQ(-1, VEXOLDAPNssSet("group", "ldap", 1));
	EXPECT_EQ(0x4000, VLIBCErrGet());
	EXPECT_EQ(-1, VEXOLDAPNssSet(nullptr, "ldap", 1));
	EXPECT_EQ(0x0D00, VLIBCErrGet());
	EXPECT_EQ(-1, VEXOLDAPNssSet("passwd", nullptr, 1));
	EXPECT_EQ(0x0D00, VLIBCErrGet());
}

TEST(NssSwitch, MissingFileComesFromTheFactoryCopy)
{
	::unlink(kConf);
	write_file("/etc.defaults/nsswitch.conf", "passwd: compat\ngroup: compat\n");
	// "compat" in the result shows that the text came from the factory copy, and the group line
	// that the whole copy was carried over, not just the line changed.
	EXPECT_EQ(0, VEXOLDAPNssSet("passwd", "winbind", 1));
	EXPECT_EQ("passwd: compat winbind\ngroup: compat\n", read_file(kConf));

	::unlink(kConf);
	::unlink("/etc.defaults/nsswitch.conf");
	EXPECT_EQ(-1, VEXOLDAPNssSet("passwd", "winbind", 1));
	EXPECT_EQ(0x0700, VLIBCErrGet());
}

TEST(NssSwitch, LdapBoundNeedsTheSettingAndAPid)
{
	int pid = -5;
	write_file("/etc/vexoinfo.conf", "ldapbinded=\"yes\"\n");
	// The setting alone is not enough: this test has written no pid file yet.
	EXPECT_EQ(0, VEXOLDAPIsBinded(&pid));
	// A pid file holding 0 counts as no process.
	write_file("/var/run/nslcd.pid", "0\n");
	EXPECT_EQ(0, VEXOLDAPIsBinded(&pid));
	write_file("/var/run/nslcd.pid", "4242\n");
	EXPECT_EQ(1, VEXOLDAPIsBinded(&pid));
	EXPECT_EQ(4242, pid);
	// The pid is optional for a caller who only wants the state.
	EXPECT_EQ(1, VEXOLDAPIsBinded(nullptr));
	// The pid file still holds 4242, so it is the setting alone that turns the answer to 0.
	write_file("/etc/vexoinfo.conf", "ldapbinded=\"no\"\n");
	EXPECT_EQ(0, VEXOLDAPIsBinded(&pid));
}

} // namespace

} // namespace vexo::test::sdk
