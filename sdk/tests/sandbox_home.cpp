// The home folders service: when an account has a home, homes of local, domain and LDAP
// accounts made with their owner, mode, access entries and web folder (the effective uid and
// the file-creation mask as they were afterwards), a renamed account's home moved into place
// (pattern characters in the path matching only themselves), and the service switched off for
// one kind of account under the smb.conf lock between the "user_home_service" plug-ins.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "account_fixture.hpp"
#include "disk_fixture.hpp"
#include "testkit/inside.hpp"
#include "testkit/run.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexosdk/acl.h"
#include "vexosdk/home.h"

namespace vexo::test::sdk {

namespace {

constexpr char kInfo[] = "/etc/vexoinfo.conf";
constexpr char kConf[] = "/usr/vexo/etc/smb.conf";
constexpr char kFake[] = "/volume1/@fake_home_link";
constexpr char kAllOn[] = "userHomeEnable=\"yes\"\nenableduserhome=\"yes\"\nenableluserhome=\"yes\"\n"
			  "supportweblocaluser=\"yes\"\n";

// The accounts of the index tests, domain and directory accounts whose homes carry the "-"
// suffix, the group "http", the homes links and the given settings.
void appliance(const std::string &settings = kAllOn)
{
	lay_accounts(index_accounts()
			     .group("root", 0)
			     .group("users", 100, "Alice,bob")
			     .group("http", 1023)
			     .passwd("guest", 1025, 100, "", "/var/services/homes/guest")
			     .passwd("daemon2", 500, 100, "", "/var/services/homes/daemon2")
			     .replace(testkit::AccountFile::ExtraPasswd,
				      "CORP\\dave:x:200001:200000:Dave:/home/dave:/bin/sh\n"
				      "CORP\\carol:x:200002:200000:Carol:/volume1/dirhomes/carol-200002:/bin/sh\n"
				      "CORP\\PC1$:x:200003:200000::/volume1/dirhomes/PC1$-200003:/bin/sh\n"
				      "frank@dir:x:300002:300000::/volume1/dirhomes/@LH-DIR/frank-300002:/bin/sh\n"));
	lay(kInfo, settings);
	for (const char *d : {"/volume1", "/volume1/homes", "/volume1/dirhomes", "/var/services", "/tmp/plug"})
		::mkdir(d, 0755);
	::symlink("/volume1/homes", "/var/services/homes");
	::symlink("/volume1/dirhomes", "/var/services/dirhomes");
}

struct Owner {
	uid_t uid;
	gid_t gid;
	mode_t mode;
	bool operator==(const Owner &) const = default;
};

Owner owner(const std::string &path)
{
	struct stat st {};
	if (::lstat(path.c_str(), &st) != 0)
		return {static_cast<uid_t>(-1), static_cast<gid_t>(-1), 0};
	return {st.st_uid, st.st_gid, st.st_mode};
}

// The own entries of a path as "type id perm inherit allow level".
std::vector<std::string> entries(const std::string &path)
{
	VEXO_ACL *acl = nullptr;
	std::vector<std::string> out;
	if (VEXOACLGet(path.c_str(), -1, VEXO_ACL_KIND_SELF, &acl) < 0)
		return {"<none>"};
	for (const VEXO_ACE *e = acl ? acl->first : nullptr; e; e = e->next)
		out.push_back(std::to_string(e->type) + " " + std::to_string(e->id) + " 0x" + [&] {
			char b[16];
			std::snprintf(b, sizeof b, "%X", e->perm);
			return std::string(b);
		}() + " " + std::to_string(e->inherit) + " " + std::to_string(e->allow) + " " + std::to_string(e->level));
	VEXOACLFree(acl);
	return out;
}

int archive(const std::string &path)
{
	int bits = -1;
	VEXOACLArchiveGet(path.c_str(), -1, &bits);
	return bits;
}

TEST(HomeService, WhoHasAHome)
{
	appliance();
	const uid_t uids[] = {0, 1, 500, 1023, 1024, 1025, 1026};
	const int local[] = {1, 0, 0, 0, 1, 0, 1};
	for (std::size_t i = 0; i < std::size(uids); i++)
		EXPECT_EQ(local[i], VEXOServiceUserHomeIsEnabled(VEXO_AUTH_LOCAL, &uids[i])) << uids[i];
	EXPECT_EQ(1, VEXOServiceUserHomeIsEnabled(VEXO_AUTH_LOCAL, nullptr));
	EXPECT_EQ(0xD900, VLIBCErrGet()); // the remote-home check's, for local accounts
	// Domain and LDAP accounts without a remote home share go by the local setting and link.
	EXPECT_EQ(1, VEXOServiceUserHomeIsEnabled(VEXO_AUTH_DOMAIN, nullptr));
	EXPECT_EQ(0, VEXOServiceUserHomeIsEnabled(4, nullptr));
	EXPECT_EQ(0, VEXOServiceUserHomeIsEnabled(VEXO_AUTH_ALL, nullptr));

	const struct {
		const char *settings;
		const char *homes;    // target of /var/services/homes, "" none, "dir" a folder
		const char *dirhomes; // the same for /var/services/dirhomes
		int local, domain, ldap;
	} cases[] = {
		{kAllOn, "/volume1/homes", "/volume1/dirhomes", 1, 1, 1},
		{"userHomeEnable=\"no\"\nenableduserhome=\"yes\"\n", "/volume1/homes", "", 0, 0, 0},
		{"userHomeEnable=\"yes\"\nenableduserhome=\"no\"\n", "/volume1/homes", "", 1, 0, 0},
		{kAllOn, kFake, "", 0, 0, 0},
		{kAllOn, "dir", "", 0, 0, 0},
		{kAllOn, "", "", 0, 0, 0},
		// With a remote home share, domain and LDAP accounts go by the other link.
		{"userHomeEnable=\"no\"\nenableduserhome=\"yes\"\nenableluserhome=\"no\"\nremote_userhome=\"homes2\"\n", kFake,
		 "/volume1/dirhomes", 0, 1, 0},
		{"userHomeEnable=\"yes\"\nenableduserhome=\"yes\"\nremote_userhome=\"homes2\"\n", "/volume1/homes", kFake, 1, 0, 0},
	};
	for (auto &c : cases) {
		lay(kInfo, c.settings);
		for (auto [link, target] : {std::pair{"/var/services/homes", c.homes}, std::pair{"/var/services/dirhomes", c.dirhomes}}) {
			::unlink(link);
			::rmdir(link);
			if (std::strcmp(target, "dir") == 0)
				::mkdir(link, 0755);
			else if (*target)
				::symlink(target, link);
		}
		const std::string what = std::string(c.settings) + " " + c.homes + " " + c.dirhomes;
		EXPECT_EQ(c.local, VEXOServiceUserHomeIsEnabled(VEXO_AUTH_LOCAL, nullptr)) << what;
		EXPECT_EQ(c.domain, VEXOServiceUserHomeIsEnabled(VEXO_AUTH_DOMAIN, nullptr)) << what;
		EXPECT_EQ(c.ldap, VEXOServiceUserHomeIsEnabled(VEXO_AUTH_LDAP, nullptr)) << what;
	}
}

TEST(HomeService, LocalHomeWithItsEntryAndWebFolder)
{
	appliance();
	char path[256] = "untouched";
	ASSERT_EQ(0, VEXOServiceHomePathGet("Alice", path, sizeof path)) << std::hex << VLIBCErrGet();
	EXPECT_STREQ("/var/services/homes/Alice", path);
	EXPECT_EQ((Owner{1026, 100, S_IFDIR | 0755}), owner("/volume1/homes/Alice"));
	EXPECT_EQ((std::vector<std::string>{"1 1026 0x1FFF 6 1 0"}), entries("/volume1/homes/Alice"));
	EXPECT_EQ((Owner{1026, 100, S_IFDIR | 0755}), owner("/volume1/homes/Alice/www"));
	EXPECT_EQ((std::vector<std::string>{"4 1023 0x74 6 1 0"}), entries("/volume1/homes/Alice/www"));
	EXPECT_EQ(1, archive("/volume1/homes/Alice/www") & 1);
	// Again: the folder stands, the web entry is not added twice.
	ASSERT_EQ(0, VEXOServiceHomeCreate("Alice"));
	EXPECT_EQ((std::vector<std::string>{"1 1026 0x1FFF 6 1 0"}), entries("/volume1/homes/Alice"));
	EXPECT_EQ((std::vector<std::string>{"4 1023 0x74 6 1 0"}), entries("/volume1/homes/Alice/www"));

	// A file where the home belongs gives way to the folder.
	testkit::write_file("/volume1/homes/bob", "in the way");
	ASSERT_EQ(0, VEXOServiceHomeCreate("bob"));
	EXPECT_EQ((Owner{1027, 100, S_IFDIR | 0755}), owner("/volume1/homes/bob"));

	// Without web pages for local users, no "www".
	lay(kInfo, "userHomeEnable=\"yes\"\n");
	::mkdir("/volume1/homes/x", 0755);
	EXPECT_EQ(0, VEXOServiceHomeWebDirSet("/volume1/homes/x", 1026, 100));
	EXPECT_FALSE(testkit::exists("/volume1/homes/x/www"));
	EXPECT_EQ(-1, VEXOServiceHomeWebDirSet("", 1026, 100));
	EXPECT_EQ(0x0D00, VLIBCErrGet());
}

TEST(HomeService, WhoGetsNoHomeAndBadArguments)
{
	appliance();
	char path[256] = "untouched";
	EXPECT_EQ(0, VEXOServiceHomePathGet("GUEST", path, sizeof path));
	EXPECT_STREQ("untouched", path);
	const struct {
		const char *name;
		int size;
		int code;
	} cases[] = {
		{"guest", 256, 0},	   {"daemon2", 256, 0xD200}, {"nosuch", 256, 0x1D00},
		{"Alice", 25, 0x0100},	   {"Alice", 0, 0x0D00},     {nullptr, 256, 0x0D00},
	};
	for (auto &c : cases) {
		VLIBCErrSet(0);
		EXPECT_EQ(c.code ? -1 : 0, VEXOServiceHomePathGet(c.name, path, c.size)) << (c.name ? c.name : "NULL");
		EXPECT_EQ(c.code, VLIBCErrGet()) << std::hex << (c.name ? c.name : "NULL") << " " << c.size;
	}
	EXPECT_FALSE(testkit::exists("/volume1/homes/daemon2"));
	EXPECT_FALSE(testkit::exists("/volume1/homes/Alice"));
	EXPECT_EQ(-1, VEXOServiceHomePathGet("Alice", nullptr, 10));
	EXPECT_EQ(-1, VEXOServiceHomeCreate(nullptr));
	EXPECT_EQ(0x0D00, VLIBCErrGet());
	EXPECT_EQ(0, VEXOServiceUserHomePathGet("Alice", path, sizeof path));
	EXPECT_STREQ("/var/services/homes/Alice", path);
}

TEST(HomeService, EffectiveUidAndMaskAsTheyWere)
{
	appliance();
	const mode_t mask = ::umask(022);
	ASSERT_EQ(0, ::seteuid(1026));
	EXPECT_EQ(0, VEXOServiceHomeCreate("CORP\\carol")) << std::hex << VLIBCErrGet();
	EXPECT_EQ(1026u, ::geteuid());
	// A failure after the switch: "www" taken by a file.
	ASSERT_EQ(0, ::seteuid(0));
	::mkdir("/volume1/homes/Alice", 0755);
	testkit::write_file("/volume1/homes/Alice/www", "");
	ASSERT_EQ(0, ::seteuid(1026));
	EXPECT_EQ(-1, VEXOServiceHomeCreate("Alice"));
	EXPECT_EQ(1026u, ::geteuid());
	ASSERT_EQ(0, ::seteuid(0));
	EXPECT_EQ(022u, ::umask(mask));
	// The domain home was made by root and given to the user.
	EXPECT_EQ((Owner{200002, 200000, S_IFDIR | 0755}), owner("/volume1/dirhomes/carol-200002"));
	EXPECT_EQ((std::vector<std::string>{"1 200002 0x1FFF 6 1 0"}), entries("/volume1/dirhomes/carol-200002"));
}

TEST(HomeService, DirectoryAccountsAndRenamedHomes)
{
	appliance();
	// An LDAP account whose name changed: its old home, same suffix, moves into place.
	lay("/volume1/dirhomes/@LH-DIR/oldfrank-300002/notes", "kept");
	char path[256];
	ASSERT_EQ(0, VEXOServiceHomePathGet("frank@dir", path, sizeof path)) << std::hex << VLIBCErrGet();
	EXPECT_STREQ("/volume1/dirhomes/@LH-DIR/frank-300002", path);
	EXPECT_EQ("kept", testkit::read_file("/volume1/dirhomes/@LH-DIR/frank-300002/notes"));
	EXPECT_FALSE(testkit::exists("/volume1/dirhomes/@LH-DIR/oldfrank-300002"));
	// A machine account makes no home of its own.
	lay(kInfo, "enableduserhome=\"yes\"\nuserHomeEnable=\"yes\"\n");
	EXPECT_EQ(0, VEXOServiceHomeCreate("CORP\\PC1$"));
	EXPECT_FALSE(testkit::exists("/volume1/dirhomes/PC1$-200003"));
}

TEST(HomeService, PathFixMatches)
{
	appliance();
	const std::string d = "/volume1/dirhomes/";
	EXPECT_EQ(0, VEXOServiceHomePathFix((d + "new-42").c_str()));
	// One match moves.
	::mkdir((d + "old-42").c_str(), 0755);
	EXPECT_EQ(1, VEXOServiceHomePathFix((d + "new-42").c_str()));
	EXPECT_TRUE(testkit::exists(d + "new-42"));
	EXPECT_FALSE(testkit::exists(d + "old-42"));
	// Several: the one with entries wins.
	::mkdir((d + "a-7").c_str(), 0755);
	lay(d + "b-7/file", "x");
	::mkdir((d + "c-7").c_str(), 0755);
	EXPECT_EQ(1, VEXOServiceHomePathFix((d + "z-7").c_str()));
	EXPECT_EQ("x", testkit::read_file(d + "z-7/file"));
	EXPECT_TRUE(testkit::exists(d + "a-7") && testkit::exists(d + "c-7"));
	// All empty: one of them (the first match) moves.
	::unlink((d + "z-7/file").c_str());
	::rmdir((d + "z-7").c_str());
	EXPECT_EQ(1, VEXOServiceHomePathFix((d + "y-7").c_str()));
	EXPECT_EQ(1, testkit::exists(d + "a-7") + testkit::exists(d + "c-7"));
	EXPECT_TRUE(testkit::exists(d + "y-7"));
	// Both exist and the expected one holds files: the old one stays.
	lay(d + "old-9/a", "old");
	lay(d + "new-9/b", "new");
	EXPECT_EQ(1, VEXOServiceHomePathFix((d + "new-9").c_str()));
	EXPECT_EQ("old", testkit::read_file(d + "old-9/a"));
	EXPECT_EQ("new", testkit::read_file(d + "new-9/b"));
	// Malformed paths.
	for (const char *bad : {"/volume1/dirhomes/plain", "nodashorslash", "/volume1/a-b/plain"}) {
		EXPECT_EQ(-1, VEXOServiceHomePathFix(bad)) << bad;
		EXPECT_EQ(0x4000, VLIBCErrGet()) << bad;
	}
	EXPECT_EQ(-1, VEXOServiceHomePathFix(nullptr));
	// Pattern characters in the account's path match only themselves: another user's home
	// stays where it is.
	lay(d + "mallory-12/secret", "m");
	for (const char *tricky : {"/volume1/dirhomes/eve-1?", "/volume1/dirhomes/eve-1*", "/volume1/dirhomes/eve-1[2]",
				   "/volume1/[d]irhomes/eve-12", "/volume1/dirhome?/eve-12", "/volume1/dirhomes/eve-1\\2"})
		EXPECT_EQ(0, VEXOServiceHomePathFix(tricky)) << tricky;
	EXPECT_EQ("m", testkit::read_file(d + "mallory-12/secret"));
}

// A "user_home_service" plug-in that records what it is told, and whether the smb.conf lock
// was free while it ran.
void home_plugin()
{
	lay("/usr/libexec/user_home_service/rec", "");
	testkit::write_file("/usr/libexec/user_home_service/rec",
			    "#!/bin/sh\n"
			    "if [ \"$1\" = --sdk-mod-ver ]; then echo 1.0; exit 0; fi\n"
			    "w=${1#--}\n"
			    "{ env | grep -E '^(VEXO_HOME_ACTION|VEXO_AUTH_TYPE|RESULT)=' | sort\n"
			    "  if flock -n /tmp/lock/lock_smb true; then echo lock=free; else echo lock=held; fi; } > /tmp/plug/$w.part\n"
			    "mv /tmp/plug/$w.part /tmp/plug/$w\n",
			    0755);
}

std::string info(const char *key)
{
	char v[64] = {};
	return VLIBCFileGetKeyValue(kInfo, key, v, sizeof v, 0) > 0 ? v : "<none>";
}

std::string link_of(const char *path)
{
	char t[256] = {};
	return ::readlink(path, t, sizeof t - 1) > 0 ? t : "<none>";
}

const char kSmb[] = "[global]\n\tworkgroup = HOUSE\n[home]\n\tpath = /var/services/homes\n[docs]\n\tpath = /volume1/docs\n";

TEST(HomeDisable, DomainOffWhileLocalStaysOn)
{
	appliance("userHomeEnable=\"yes\"\nenableduserhome=\"yes\"\nremote_userhome=\"homes2\"\n");
	lay(kConf, kSmb);
	home_plugin();
	// A share mounted in a domain user's home and one in a local user's: only the first goes.
	lay("/tmp/mounts", "/dev/md2 /volume1 ext4 rw 0 0\n"
			   "//srv/a /volume1/dirhomes/@DH-CORP/1/carol/net cifs rw 0 0\n"
			   "//srv/b /volume1/homes/Alice/net cifs rw 0 0\n");
	ASSERT_EQ(0, ::mount("/tmp/mounts", ("/proc/" + std::to_string(::getpid()) + "/mounts").c_str(), nullptr, MS_BIND,
			     nullptr));
	lay("/usr/vexo/bin/vexomount", "");
	testkit::write_file("/usr/vexo/bin/vexomount", "#!/bin/sh\necho \"$*\" >> /tmp/vexomount.calls\n", 0755);
	EXPECT_EQ(1, VEXOServiceHomeDisablePure(VEXO_AUTH_DOMAIN)) << std::hex << VLIBCErrGet();
	EXPECT_EQ("--remove /volume1/dirhomes/@DH-CORP/1/carol/net\n", testkit::read_file("/tmp/vexomount.calls"));
	EXPECT_EQ("no", info("enableduserhome"));
	EXPECT_EQ("<none>", info("remote_userhome"));
	EXPECT_EQ("yes", info("userHomeEnable"));
	EXPECT_EQ(kFake, link_of("/var/services/dirhomes"));
	EXPECT_EQ("/volume1/homes", link_of("/var/services/homes"));
	EXPECT_NE(std::string::npos, testkit::read_file(kConf).find("[home]"));
	EXPECT_EQ("RESULT=-1\nVEXO_AUTH_TYPE=domain\nVEXO_HOME_ACTION=disable\nlock=held\n", testkit::read_file("/tmp/plug/pre"));
	EXPECT_EQ("RESULT=0\nVEXO_AUTH_TYPE=domain\nVEXO_HOME_ACTION=disable\nlock=free\n", testkit::await_report("/tmp/plug/post"));
}

TEST(HomeDisable, TheLastOneOnTakesTheHomeSection)
{
	appliance("userHomeEnable=\"yes\"\nenableduserhome=\"no\"\n");
	lay(kConf, kSmb);
	EXPECT_EQ(1, VEXOServiceHomeDisablePure(VEXO_AUTH_LOCAL));
	EXPECT_EQ("no", info("userHomeEnable"));
	EXPECT_EQ(kFake, link_of("/var/services/homes"));
	EXPECT_EQ("/volume1/dirhomes", link_of("/var/services/dirhomes"));
	EXPECT_EQ(std::string::npos, testkit::read_file(kConf).find("[home]"));
	EXPECT_NE(std::string::npos, testkit::read_file(kConf).find("[docs]"));
	EXPECT_EQ(0, VEXOServiceUserHomeIsEnabled(VEXO_AUTH_LOCAL, nullptr));
}

TEST(HomeDisable, AFailedUnmountKeepsTheSettingAndTellsThePlugins)
{
	appliance("userHomeEnable=\"yes\"\nenableluserhome=\"yes\"\n");
	lay(kConf, kSmb);
	home_plugin();
	::unlink("/var/services/homes"); // the homes cannot be found
	Log log;
	EXPECT_EQ(-1, VEXOServiceHomeDisablePure(VEXO_AUTH_LDAP));
	EXPECT_EQ("yes", info("enableluserhome"));
	EXPECT_EQ("RESULT=-1\nVEXO_AUTH_TYPE=ldap\nVEXO_HOME_ACTION=disable\nlock=free\n", testkit::await_report("/tmp/plug/post"));
	bool logged = false;
	for (auto &l : log.take())
		logged = logged || l.rfind("service_home_disable_pure.cpp:N Un-mount failed (auth=0x0008) [0x0A00 ", 0) == 0;
	EXPECT_TRUE(logged);
}

TEST(HomeDisable, AlreadyOffOrBadType)
{
	appliance("userHomeEnable=\"yes\"\nenableluserhome=\"no\"\n");
	lay(kConf, kSmb);
	home_plugin();
	const std::string before = testkit::read_file(kInfo);
	EXPECT_EQ(0, VEXOServiceHomeDisablePure(VEXO_AUTH_LDAP));
	EXPECT_EQ(before, testkit::read_file(kInfo));
	EXPECT_FALSE(testkit::exists("/tmp/plug/pre"));
	EXPECT_EQ(-1, VEXOServiceHomeDisablePure(4));
	EXPECT_EQ(0x0D00, VLIBCErrGet());
	// The lock is free again.
	EXPECT_EQ(0, testkit::run_program({"flock", "-n", "/tmp/lock/lock_smb", "true"}).status);
}

TEST(HomePlugin, ArgumentsAndRefusals)
{
	appliance();
	home_plugin();
	lay("/tmp/lock/lock_smb", "");
	VEXO_PLUGIN_HANDLE *h = nullptr;
	ASSERT_EQ(0, VEXOPluginSDKInit("service", "user_home_service", &h));
	EXPECT_EQ(0, VEXOServiceHomePlugin(SDK_PLUGIN_PRE, h, 1, VEXO_AUTH_LDAP, 0));
	EXPECT_EQ("RESULT=0\nVEXO_AUTH_TYPE=ldap\nVEXO_HOME_ACTION=enable\nlock=free\n", testkit::read_file("/tmp/plug/pre"));
	EXPECT_EQ(0, VEXOServiceHomePlugin(SDK_PLUGIN_PRE, h, 2, VEXO_AUTH_LOCAL, -1));
	EXPECT_EQ("RESULT=-1\nVEXO_AUTH_TYPE=local\nVEXO_HOME_ACTION=disable\nlock=free\n", testkit::read_file("/tmp/plug/pre"));
	EXPECT_EQ(-1, VEXOServiceHomePlugin(SDK_PLUGIN_PRE, h, 1, 4, 0));
	EXPECT_EQ(-1, VEXOServiceHomePlugin(3, h, 1, VEXO_AUTH_LOCAL, 0));
	EXPECT_EQ(0x0D00, VLIBCErrGet());
	EXPECT_EQ(-1, VEXOServiceHomePlugin(SDK_PLUGIN_POST, nullptr, 1, VEXO_AUTH_LOCAL, 0));
	VEXOPluginExit(h);
}

TEST(HomeSmbConfTouch, OnlyWhenTheDomainSettingAndTheArgumentAgree)
{
	appliance("enableduserhome=\"yes\"\n");
	lay(kConf, kSmb);
	struct timespec old[2] = {{1000, 0}, {1000, 0}};
	const auto touched = [&] {
		struct stat st {};
		::stat(kConf, &st);
		const bool t = st.st_mtime != 1000;
		::utimensat(AT_FDCWD, kConf, old, 0);
		return t;
	};
	::utimensat(AT_FDCWD, kConf, old, 0);
	int any = 0;
	EXPECT_EQ(0, VEXOServiceHomeSmbConfTouch(nullptr));
	EXPECT_TRUE(touched());
	EXPECT_EQ(0, VEXOServiceHomeSmbConfTouch(&any));
	EXPECT_FALSE(touched());
	lay(kInfo, "enableduserhome=\"no\"\n");
	EXPECT_EQ(0, VEXOServiceHomeSmbConfTouch(nullptr));
	EXPECT_FALSE(touched());
	EXPECT_EQ(0, VEXOServiceHomeSmbConfTouch(&any));
	EXPECT_TRUE(touched());
}

} // namespace

} // namespace vexo::test::sdk
