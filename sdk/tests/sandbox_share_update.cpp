// Changing a share: the validation rules with their codes, the "share_set" plug-ins before and
// after, the database and smb.conf written under one exclusive hold of the share lock (a reader
// in another process never finds them apart; a failed regeneration puts the record back), the
// post actions (right map, watched-share tools, file index), the room an index needs and the
// recycle-bin setters.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <map>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "disk_fixture.hpp"
#include "testkit/inside.hpp"
#include "testkit/kemu.hpp"
#include "testkit/run.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/lock.h"
#include "vexosdk/findex.h"
#include "vexosdk/share.h"

namespace vexo::test::sdk {

namespace {

constexpr char kConf[] = "/usr/vexo/etc/smb.conf";
constexpr char kGlobal[] = "[global]\n\tworkgroup = HOUSE\n\tlock directory = /tmp/samba/lock\n"
			   "\tstate directory = /tmp/samba/state\n\tcache directory = /tmp/samba/cache\n"
			   "\tpid directory = /tmp/samba/run\n\tprivate dir = /tmp/samba/private\n";

struct Rec {
	const char *name;
	const char *path;
	int status = 0;
	const char *comment = "";
	const char *rw = "";
};

VEXOSHARE templ(const Rec &r)
{
	VEXOSHARE t{};
	t.name = const_cast<char *>(r.name);
	t.path = const_cast<char *>(r.path);
	t.comment = const_cast<char *>(r.comment);
	t.denyList = t.roList = const_cast<char *>("");
	t.rwList = const_cast<char *>(r.rw);
	t.status = r.status;
	t.browseable = 1;
	t.keyLength = 32;
	return t;
}

void mount_volume(const char *path)
{
	::mkdir(path, 0755);
	ASSERT_EQ(0, ::mount("tmpfs", path, "tmpfs", 0, "mode=0755")) << path;
}

// An appliance with two mounted volumes, /volume1 (ext4, with avail1 bytes free) and the USB
// share /volumeUSB1/usbshare (vfat), and the shares "docs", "music" (indexed), "enc"
// (encrypted), "usbshare1" on them; smb.conf made from them; one "share_set" plug-in that
// records what it is told in /tmp/plug/<pre|post>.
void appliance(unsigned long long avail1 = 1ull << 30, const std::string &platformKeys = "")
{
	lay("/etc.defaults/vexoinfo.conf", "supportfileindex=\"yes\"\n" + platformKeys);
	lay("/etc/vexoinfo.conf", "");
	mount_volume("/volume1");
	::mkdir("/volumeUSB1", 0755);
	mount_volume("/volumeUSB1/usbshare");
	testkit::kemu_configure("statfs /volume1 type=ext4 bsize=1 bavail=" + std::to_string(avail1) +
				"\nstatfs /volumeUSB1/usbshare type=vfat bsize=4096 bavail=100000\n");
	for (const char *d : {"/usr/vexo", "/usr/vexo/etc", "/usr/vexo/bin", "/volume1/docs", "/volume1/music", "/volume1/enc",
			      "/tmp/plug", "/tmp/samba", "/tmp/samba/lock", "/tmp/samba/state", "/tmp/samba/cache",
			      "/tmp/samba/run", "/tmp/samba/private"})
		::mkdir(d, 0755);
	VEXOSHAREDB *db = VEXOShareDBOpen();
	ASSERT_NE(nullptr, db);
	for (const Rec &r : {Rec{"docs", "/volume1/docs", 0, "papers", "alice"},
			     Rec{"music", "/volume1/music", VEXO_SHARE_FILE_INDEX | VEXO_SHARE_MEDIA_INDEX},
			     Rec{"enc", "/volume1/enc", VEXO_SHARE_ENCRYPTED}, Rec{"usbshare1", "/volumeUSB1/usbshare"}}) {
		VEXOSHARE t = templ(r);
		ASSERT_EQ(0, VEXOShareDBSet(db, nullptr, &t)) << r.name;
	}
	testkit::write_file(kConf, kGlobal);
	ASSERT_EQ(0, VEXOShareDBDump(db));
	VEXOShareDBClose(db);
	lay("/usr/libexec/share_set/record", "");
	testkit::write_file("/usr/libexec/share_set/record",
			    "#!/bin/sh\n"
			    "if [ \"$1\" = --sdk-mod-ver ]; then echo 2.0; exit 0; fi\n"
			    "env | grep -E '^(ORIGIN_SHARE|SHARE_|PERMISSION_CHANGE|RESULT)' | sort > /tmp/plug/${1#--}.part\n"
			    "mv /tmp/plug/${1#--}.part /tmp/plug/${1#--}\n",
			    0755);
}

// What the plug-in recorded for "pre" or "post" (waiting for the detached post run).
std::string plugged(const char *when)
{
	return std::strcmp(when, "post") == 0 ? testkit::await_report(std::string("/tmp/plug/") + when)
					       : (testkit::exists(std::string("/tmp/plug/") + when)
							  ? testkit::read_file(std::string("/tmp/plug/") + when)
							  : "");
}

std::string stored_comment(const char *name)
{
	VEXOSHARE *s = nullptr;
	if (VEXOShareGet(name, &s) != 0)
		return "<none>";
	std::string c = s->comment;
	VEXOShareFree(s);
	return c;
}

ino_t inode(const char *path)
{
	struct stat st {};
	::stat(path, &st);
	return st.st_ino;
}

// testparm's exit status on the generated file.
int testparm_status()
{
	return testkit::run_program({"testparm", "-s", kConf}).status;
}

TEST(ShareValidate, RulesInOrderWithTheirCodes)
{
	appliance(1ull << 30, "support_usb_volume=\"yes\"\nplugarium=\"yes\"\n");
	::mkdir("/volume2", 0755);
	::mkdir("/volumeUSB2", 0755);
	mount_volume("/volumeUSB2/usbshare");
	::mkdir("/volumeUSB2/usbshare/@sharebin", 0777);
	const struct {
		const char *name, *path;
		int status;
		int code; // 0: valid
	} cases[] = {
		{"docs", "/volume1/docs", 0, 0},
		{"docs", "/volume1/docs", 0x80 | 0x800 | 0x1000, 0},
		{"enc", "/volume1/enc", 0x2 | 0x1 | 0x4, 0},
		{"usbshare1", "/volumeUSB1/usbshare", 0, 0},
		{"docs", "/nowhere/docs", 0, 0xBE00},		     // no volume
		{"docs", "/volume2/docs", 0, 0xBE00},		     // not mounted
		{"global", "/volume1/global", 0, 0x1200},	     // reserved name
		{"docs", "/volume1/papers", 0, 0xBE00},		     // not the share-bin path and the name
		{"docs", "/volume1/sub/docs", 0, 0xBE00},
		{"photo", "/volume1/photo", 0x80, 0xD700},	     // no lists on "photo"
		{"usbshare1", "/volumeUSB1/usbshare", 0x80, 0xD700}, // nor on a plain external share
		{"docs", "/volume1/docs", 0x800, 0x0D00},	     // Windows share without lists
		{"docs", "/volume1/docs", 0x80 | 0x1000, 0x0D00},    // skip permissions without it
		{"usbshare1", "/volumeUSB1/usbshare", 0x2, 0xE800},  // encrypted on vfat USB
		{"docs", "/volume1/docs", 0x4, 0x0D00},		     // auto-unlock of a plain share
		{"music", "/volume1/music", 0x2, 0xE800},	     // default share encrypted
		{"web", "/volumeUSB1/usbshare", 0, 0xBE00},	     // default share on plain USB
	};
	for (auto &c : cases) {
		VEXOSHARE t = templ({c.name, c.path, c.status});
		VLIBCErrSet(0);
		EXPECT_EQ(c.code ? -1 : 0, VEXOShareValidate(&t)) << c.name << " " << c.path << " " << c.status;
		EXPECT_EQ(c.code, VLIBCErrGet()) << std::hex << c.name << " " << c.path << " " << c.status;
	}
	VEXOSHARE noName = templ({nullptr, "/volume1/docs"});
	EXPECT_EQ(-1, VEXOShareValidate(&noName));
	EXPECT_EQ(0x0D00, VLIBCErrGet());
	// A default share on an external volume with share bin needs the platform's USB volumes.
	VEXOSHARE web = templ({"web", "/volumeUSB2/usbshare/@sharebin/web"});
	EXPECT_EQ(0, VEXOShareValidate(&web)) << std::hex << VLIBCErrGet();
	lay("/etc.defaults/vexoinfo.conf", "supportfileindex=\"yes\"\nplugarium=\"yes\"\n");
	EXPECT_EQ(-1, VEXOShareValidate(&web));
	EXPECT_EQ(0xBE00, VLIBCErrGet());
}

TEST(ShareUpdate, AChangeRunsThePluginsAroundOneStoreAndOneRegeneration)
{
	appliance();
	VEXOSHARE t = templ({"docs", "/volume1/docs", 0x80, "new words", "alice,bob"});
	ASSERT_EQ(0, VEXOShareUpdate(&t)) << std::hex << VLIBCErrGet();
	EXPECT_EQ("ORIGIN_SHARE_NAME=docs\nORIGIN_SHARE_PATH=/volume1/docs\nORIGIN_SHARE_STATUS=normal\n"
		  "PERMISSION_CHANGE=1\nRESULT=0\nSHARE_NAME=docs\nSHARE_PATH=/volume1/docs\nSHARE_STATUS=normal\n",
		  plugged("pre"));
	EXPECT_EQ(plugged("pre"), plugged("post"));
	EXPECT_EQ("new words", stored_comment("docs"));
	const std::string conf = testkit::read_file(kConf);
	EXPECT_NE(std::string::npos, conf.find("new words")) << conf;
	EXPECT_EQ(0, testparm_status());

	// A comment alone changes no permission.
	::unlink("/tmp/plug/pre");
	::unlink("/tmp/plug/post");
	t.comment = const_cast<char *>("other words");
	ASSERT_EQ(0, VEXOShareUpdate(&t));
	EXPECT_NE(std::string::npos, plugged("post").find("PERMISSION_CHANGE=0\n"));
}

TEST(ShareUpdate, AnEqualRecordRunsNothingAndLeavesTheFile)
{
	appliance();
	const ino_t before = inode(kConf);
	VEXOSHARE t = templ({"docs", "/volume1/docs", 0, "papers", "alice"});
	EXPECT_EQ(0, VEXOShareUpdate(&t));
	EXPECT_EQ(before, inode(kConf));
	EXPECT_FALSE(testkit::exists("/tmp/plug/pre"));
	// The default media shares get the media-index bit whatever the caller left out.
	VEXOSHARE music = templ({"music", "/volume1/music", VEXO_SHARE_FILE_INDEX});
	EXPECT_EQ(0, VEXOShareUpdate(&music));
	EXPECT_EQ(VEXO_SHARE_FILE_INDEX | VEXO_SHARE_MEDIA_INDEX, music.status);
	EXPECT_EQ(before, inode(kConf));
}

TEST(ShareUpdate, RefusedChangesLeaveDatabaseAndFileAlone)
{
	appliance();
	const std::string conf = testkit::read_file(kConf);
	const struct {
		Rec rec;
		int code;
	} cases[] = {
		{{"docs", "/volume1/docs2"}, 0xBE00},		      // another path fails validation first
		{{"ghost", "/volume1/ghost"}, 0x1400},		      // no such share
		{{"enc", "/volume1/enc", 0}, 0x0D00},		      // encryption switched off
		{{"docs", "/volume1/docs", 0x800, "x"}, 0x0D00},      // a rule broken
	};
	for (auto &c : cases) {
		VEXOSHARE t = templ(c.rec);
		EXPECT_EQ(-1, VEXOShareUpdate(&t)) << c.rec.name;
		EXPECT_EQ(c.code, VLIBCErrGet()) << std::hex << c.rec.name;
	}
	// The stored path must be the record's: a share moved in the database.
	VEXOSHAREDB *db = VEXOShareDBOpen();
	VEXOSHARE moved = templ({"docs", "/volume1/elsewhere"});
	ASSERT_EQ(0, VEXOShareDBSet(db, "docs", &moved));
	VEXOShareDBClose(db);
	VEXOSHARE t = templ({"docs", "/volume1/docs", 0, "x"});
	EXPECT_EQ(-1, VEXOShareUpdate(&t));
	EXPECT_EQ(0x0D00, VLIBCErrGet());
	EXPECT_EQ(VEXOShareUpdate(nullptr), -1);
	EXPECT_EQ(conf, testkit::read_file(kConf));
	EXPECT_FALSE(testkit::exists("/tmp/plug/pre"));
}

TEST(ShareUpdate, AFailedRegenerationPutsTheRecordBack)
{
	appliance();
	const std::string conf = testkit::read_file(kConf);
	testkit::kemu_configure("statfs /volume1 type=ext4 bsize=1 bavail=1073741824\nfail rename 1 EIO count=0 path=smb.conf\n");
	VEXOSHARE t = templ({"docs", "/volume1/docs", 0, "lost words", "alice"});
	EXPECT_EQ(-1, VEXOShareUpdate(&t));
	EXPECT_EQ("papers", stored_comment("docs"));
	EXPECT_EQ(conf, testkit::read_file(kConf));
	EXPECT_NE(std::string::npos, plugged("post").find("RESULT=-1\n"));
	EXPECT_NE(std::string::npos, plugged("pre").find("RESULT=0\n"));
	// The share lock is free again.
	EXPECT_EQ(0, VLIBCFileLock(VLIBC_LOCK_SMB | VLIBC_LOCK_EX_NB, 0));
	VLIBCFileUnlock(VLIBC_LOCK_SMB);
}

// A record that passes validation but cannot be stored (a text with a control character, a
// negative flag) fails as a whole: the stored share, the database and smb.conf stay as they were.
TEST(ShareUpdate, ARecordThatCannotBeStoredLeavesTheShare)
{
	appliance();
	const std::string conf = testkit::read_file(kConf);
	for (int variant = 0; variant < 3; variant++) {
		SCOPED_TRACE(variant);
		::unlink("/tmp/plug/post");
		VEXOSHARE t = templ({"docs", "/volume1/docs", 0, variant == 0 ? "a\tb" : "fine", "alice"});
		if (variant == 1)
			t.ftpFlags = -1;
		if (variant == 2)
			t.browseable = -1;
		EXPECT_EQ(-1, VEXOShareUpdate(&t));
		EXPECT_EQ(0x0D00, VLIBCErrGet()) << std::hex << VLIBCErrGet();
		EXPECT_EQ("papers", stored_comment("docs"));
		EXPECT_EQ(conf, testkit::read_file(kConf));
		EXPECT_NE(std::string::npos, plugged("post").find("RESULT=-1\n"));
	}
}

// The comment of "docs" in the database and in smb.conf, read as readers do, under the share
// lock held shared.
bool reader_agrees()
{
	if (VLIBCFileLock(VLIBC_LOCK_SMB | VLIBC_LOCK_SH_NB, 5) != 0)
		return false;
	VEXOSHAREDB *db = VEXOShareDBOpen();
	VEXOSHARE *s = nullptr;
	bool same = false;
	if (db && VEXOShareDBGet(db, "docs", &s) == 0) {
		char onFile[256] = {};
		VLIBCFileGetSectionValue(kConf, "docs", "comment", onFile, sizeof onFile);
		same = std::string("\"") + s->comment + "\"" == onFile || s->comment == std::string(onFile);
	}
	VEXOShareFree(s);
	VEXOShareDBClose(db);
	VLIBCFileUnlock(VLIBC_LOCK_SMB);
	return same;
}

TEST(ShareUpdate, AReaderElsewhereNeverFindsDatabaseAndFileApart)
{
	appliance();
	const pid_t reader = ::fork();
	ASSERT_GE(reader, 0);
	if (reader == 0) {
		int apart = 0;
		while (!testkit::exists("/tmp/done"))
			apart += reader_agrees() ? 0 : 1;
		::_exit(apart ? 1 : 0);
	}
	for (int i = 0; i < 30; i++) {
		const std::string words = "round " + std::to_string(i);
		VEXOSHARE t = templ({"docs", "/volume1/docs", 0, words.c_str(), "alice"});
		ASSERT_EQ(0, VEXOShareUpdate(&t)) << i << std::hex << " 0x" << VLIBCErrGet();
	}
	testkit::write_file("/tmp/done", "");
	int status = -1;
	ASSERT_EQ(reader, ::waitpid(reader, &status, 0));
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(ShareUpdate, FileIndexNeedsRoomAndFollowsTheFlag)
{
	appliance(0x9FFFFF);
	EXPECT_EQ(0, VEXOFindexIsSpaceEnough("/volume1/docs"));
	VEXOSHARE t = templ({"docs", "/volume1/docs", VEXO_SHARE_FILE_INDEX, "papers", "alice"});
	EXPECT_EQ(-1, VEXOShareUpdate(&t));
	EXPECT_EQ(0x0B00, VLIBCErrGet());
	testkit::kemu_configure("statfs /volume1 type=ext4 bsize=1 bavail=" + std::to_string(0xA00000) + "\n");
	EXPECT_EQ(1, VEXOFindexIsSpaceEnough("/volume1/docs"));
	EXPECT_EQ(-1, VEXOFindexIsSpaceEnough("/nowhere/docs"));
	EXPECT_EQ(0x8300, VLIBCErrGet());
	EXPECT_EQ(-1, VEXOFindexIsSpaceEnough(nullptr));
	EXPECT_EQ(0x0D00, VLIBCErrGet());

	lay("/usr/vexo/etc.defaults/fileindex.sql", "CREATE TABLE files(path TEXT PRIMARY KEY);\n");
	testkit::write_file(VEXO_FINDEX_SQLITE, "#!/bin/sh\nexec /usr/bin/sqlite3 \"$@\"\n", 0755);
	char db[256];
	ASSERT_GT(VEXOShareFindexDBPathGet("docs", db, sizeof db), 0);
	ASSERT_EQ(0, VEXOShareUpdate(&t)) << std::hex << VLIBCErrGet();
	EXPECT_TRUE(testkit::exists(db));
	// On and on: a missing index is made again.
	::unlink(db);
	t.comment = const_cast<char *>("indexed papers");
	ASSERT_EQ(0, VEXOShareUpdate(&t));
	EXPECT_TRUE(testkit::exists(db));
	t.status = 0;
	ASSERT_EQ(0, VEXOShareUpdate(&t));
	EXPECT_FALSE(testkit::exists(db));
}

TEST(ShareUpdate, RightMapOfAnExternalShare)
{
	appliance();
	Log log;
	VEXOSHARE t = templ({"usbshare1", "/volumeUSB1/usbshare", 0, "stick"});
	ASSERT_EQ(0, VEXOShareUpdate(&t)) << std::hex << VLIBCErrGet();
	for (auto &l : log.take()) ADD_FAILURE() << l;
	char path[64] = {};
	EXPECT_EQ(0, VLIBCFileGetSectionValue("/usr/vexo/etc/share_right.map", "usbshare1", "path", path, sizeof path));
	EXPECT_STREQ("/volumeUSB1/usbshare", path);
}

const std::map<std::string, std::string> kS2S = {
	{"s2s_rmWatchedShare", "printf '[%s]' \"$@\" >> /tmp/s2s.calls; echo rm >> /tmp/s2s.calls; exit ${RM_STATUS:-0}\n"},
	{"s2s_addWatchedShare", "printf '[%s]' \"$@\" >> /tmp/s2s.calls; echo add >> /tmp/s2s.calls\n"},
	{"s2s_syncShareRealtimeTask", "printf '[%s]' \"$@\" >> /tmp/s2s.calls; echo sync >> /tmp/s2s.calls\n"},
};

std::string s2s_calls()
{
	const std::string calls = testkit::exists("/tmp/s2s.calls") ? testkit::read_file("/tmp/s2s.calls") : "";
	::unlink("/tmp/s2s.calls");
	return calls;
}

TEST(ShareUpdate, WatchedSharesOfTheSynchronisationTools)
{
	appliance(1ull << 30, "support_s2s=\"yes\"\n");
	for (auto &[name, body] : kS2S)
		testkit::write_file("/usr/vexo/bin/" + name, "#!/bin/sh\n" + body, 0755);
	// Through an update: the automatic unlock of an encrypted share changed.
	VEXOSHARE enc = templ({"enc", "/volume1/enc", VEXO_SHARE_ENCRYPTED | VEXO_SHARE_AUTO_DECRYPT});
	ASSERT_EQ(0, VEXOShareUpdate(&enc)) << std::hex << VLIBCErrGet();
	EXPECT_EQ("[enc]sync\n", s2s_calls());
	VEXOSHARE docs = templ({"docs", "/volume1/docs", 0, "other"});
	ASSERT_EQ(0, VEXOShareUpdate(&docs));
	EXPECT_EQ("", s2s_calls());

	// Moved folders: the old one removed, the new one added, encrypted ones by their store.
	VEXOSHARE from = templ({"old", "/volume1/old"}), to = templ({"new", "/volume1/enc", VEXO_SHARE_ENCRYPTED});
	EXPECT_EQ(0, VEXOBackupS2SWatchedShareUpdate(&from, &to));
	EXPECT_EQ("[old][/volume1/old][]rm\n[old][new][/volume1/@enc@][1]add\n", s2s_calls());
	EXPECT_EQ(0, VEXOBackupS2SWatchedShareUpdate(&to, &from));
	EXPECT_EQ("[new][/volume1/@enc@][1]rm\n[new][old][/volume1/old][]add\n", s2s_calls());
	EXPECT_EQ(-1, VEXOBackupS2SWatchedShareUpdate(nullptr, &to));
	EXPECT_EQ(0x0D00, VLIBCErrGet());
	// Without the platform key, an old name or one of the tools, nothing runs.
	::unlink("/usr/vexo/bin/s2s_syncShareRealtimeTask");
	EXPECT_EQ(0, VEXOBackupS2SWatchedShareUpdate(&from, &to));
	EXPECT_EQ("", s2s_calls());
}

TEST(ShareRecycle, SettersThroughTheUpdateAndTheHomeSetting)
{
	appliance();
	const ino_t before = inode(kConf);
	EXPECT_EQ(0, VEXORecycleStatusSet("Home", 1));
	char v[16] = {};
	VLIBCFileGetKeyValue("/etc/vexoinfo.conf", "enable_homeshare_recyclebin", v, sizeof v, 0);
	EXPECT_STREQ("yes", v);
	EXPECT_EQ(0, VEXORecycleHomeShareStatusSet(7));
	VLIBCFileGetKeyValue("/etc/vexoinfo.conf", "enable_homeshare_recyclebin", v, sizeof v, 0);
	EXPECT_STREQ("no", v);
	EXPECT_EQ(0, VEXORecycleAdminOnlyStatusSet("home", 1));
	EXPECT_EQ(before, inode(kConf));
	EXPECT_FALSE(testkit::exists("/tmp/plug/pre"));

	ASSERT_EQ(0, VEXORecycleStatusSet("docs", 1));
	ASSERT_EQ(0, VEXORecycleAdminOnlyStatusSet("docs", 1));
	VEXOSHARE *s = nullptr;
	ASSERT_EQ(0, VEXOShareGet("docs", &s));
	EXPECT_EQ(VEXO_SHARE_RECYCLE | VEXO_SHARE_RECYCLE_ADMIN, s->status);
	VEXOShareFree(s);
	EXPECT_NE(std::string::npos, testkit::read_file(kConf).find("recycle bin admin only"));
	// Already so: nothing runs.
	::unlink("/tmp/plug/pre");
	const ino_t after = inode(kConf);
	EXPECT_EQ(0, VEXORecycleStatusSet("docs", 1));
	EXPECT_EQ(after, inode(kConf));
	EXPECT_FALSE(testkit::exists("/tmp/plug/pre"));
	EXPECT_EQ(-1, VEXORecycleStatusSet("ghost", 1));
	EXPECT_EQ(-1, VEXORecycleStatusSet(nullptr, 1));
	EXPECT_EQ(0x0D00, VLIBCErrGet());
}

TEST(ShareIsACLShare, VolumesNamesAndLocations)
{
	appliance();
	::mkdir("/volume3", 0755);
	testkit::kemu_configure("noacl /volume3\n");
	EXPECT_EQ(1, VEXOShareIsACLShare("docs", "/volume1/docs"));
	EXPECT_EQ(0, VEXOShareIsACLShare("Photo", "/volume1/photo"));
	EXPECT_EQ(0, VEXOShareIsACLShare("surveillance", "/volume1/surveillance"));
	EXPECT_EQ(0, VEXOShareIsACLShare("usbshare1", "/volumeUSB1/usbshare"));
	EXPECT_EQ(0, VEXOShareIsACLShare("docs", "/volume3/docs"));
	EXPECT_EQ(0, VEXOShareIsACLShare("docs", "/elsewhere/docs"));
	Log log;
	log.take();
	EXPECT_EQ(0, VEXOShareIsACLShare(nullptr, "/volume1/docs"));
	EXPECT_EQ(0x0D00, VLIBCErrGet());
	EXPECT_EQ(0, VEXOShareIsACLShare("docs", nullptr));
	EXPECT_EQ((std::vector<std::string>{"share_is_acl_share.cpp:N Invaild Argument (((void *)0) != szName)=[0]\n",
					    "share_is_acl_share.cpp:N Invaild Argument (NULL != szPath)=[0]\n"}),
		  log.take());
	testkit::kemu_configure("");
	EXPECT_EQ(1, VEXOShareIsACLShareByName("docs"));
	EXPECT_EQ(0, VEXOShareIsACLShareByName("ghost"));
	EXPECT_EQ(-1, VEXOShareIsACLShareByName(nullptr));
	EXPECT_EQ(1, VEXOShareIsACLShareByPath("/volume1/docs/a/b"));
	EXPECT_EQ(0, VEXOShareIsACLShareByPath("/volume1/photo/a"));
	ASSERT_EQ(0, ::chdir("/volume1"));
	EXPECT_EQ(1, VEXOShareIsACLShareByPath("docs/a"));
	ASSERT_EQ(0, ::chdir("/"));
}

} // namespace

} // namespace vexo::test::sdk
