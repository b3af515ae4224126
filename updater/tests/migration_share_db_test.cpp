// The share database rebuilt from smb.conf and the per-share recycle bins, in-process inside an
// appliance root with a share database of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <vector>

#include "migrations/steps.h"
#include "share_store.hpp"
#include "testkit/kemu.hpp"
#include "testkit/log_lines.hpp"
#include "testkit/run.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/file.h"
#include "vexosdk/share.h"

namespace vexo::test::updater {
namespace {

// Checks two upgrade steps by seeding a share database and config files, calling the step
// directly, then comparing return codes, file bytes and stored shares. UpdateShareDB is run on
// good, partly malformed and missing input, and ShareDBSetOne, which stores a single section, is
// also driven alone. UpdateRecycleBinConf is followed through the key it consumes, the home
// folders' key it writes and the status bit it leaves on shares. The helpers open and close the
// database around their own work, so a test holds no handle while a step runs.
const std::string kConf = "/usr/vexo/etc/smb.conf";
const std::string kDB = VEXO_SHARE_DB_PATH;
const std::string kInfo = "/etc/vexoinfo.conf";

void MakeEtcDirs()
{
	::mkdir("/usr/vexo", 0755);
	::mkdir("/usr/vexo/etc", 0755);
	::mkdir("/etc", 0755);
}

// The stored shares as "name=path", in the database's order.
std::vector<std::string> Stored()
{
	// A database that cannot be opened also gives an empty list, so an empty result alone does not
	// prove that the database exists.
	std::vector<std::string> out;
	VEXOSHAREDB *db = VEXOShareDBOpen();
	if (!db)
		return out;
	VEXOSHARE *s = nullptr;
	// The same pointer goes back to the cursor on each pass, so the share is freed once, after the
	// loop, and its name and path are copied out before the next call.
	while (VEXOShareDBCursorGet(db, &s) == 0)
		out.push_back(std::string(s->name) + "=" + s->path);
	if (s)
		VEXOShareFree(s);
	VEXOShareDBClose(db);
	return out;
}

void StoreOne(const char *name, const char *path)
{
	VEXOSHAREDB *db = VEXOShareDBOpen();
	// A failed ASSERT returns from this helper only; the calling test carries on.
	ASSERT_NE(db, nullptr);
	StoreShare(db, name, path);
	VEXOShareDBClose(db);
}

const std::string kGlobal = "[global]\n\tworkgroup = WORKGROUP\n[homes]\n\tcomment = home folders\n";

TEST(ShareDBRebuild, ShareSectionsOnlyAndAMalformedSectionSkipped)
{
	testkit::SyslogCapture capture("/dev/log");
	MakeEtcDirs();
	// This share is absent from the smb.conf below, so its disappearance shows that the rebuild
	// replaces the old contents instead of merging into them.
	StoreOne("stale", "/volume1/stale");
	// The line without an equals sign costs [bad] its whole section, valid path included, while
	// [music] after it is still stored and the step still returns 0.
	const std::string conf = kGlobal + "[docs]\n\tpath=/volume1/docs\n\tcomment=papers\n\n"
				 "[bad]\n\tpath=/volume1/bad\n\tno pair here\n\tcomment=x\n"
				 "[music]\n\tpath = /volume1/music\n\tbrowseable = no\n";
	testkit::write_file(kConf, conf);
	EXPECT_EQ(UpdateShareDB(), 0);
	std::vector<std::string> names = Stored();
	// Sorted because the database's order need not be that of smb.conf.
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{"docs=/volume1/docs", "music=/volume1/music"}));
	EXPECT_TRUE(testkit::exists(kDB + ".bak"));
	EXPECT_EQ(testkit::read_file("/usr/vexo/etc/smb.conf.updater.4344"), conf);
	const auto log = testkit::unlined(capture.messages());
	EXPECT_NE(std::find(log.begin(), log.end(), "shares.cpp:N Failed to set section data. section[bad], vexoerr=0x0D00"),
		  log.end())
		<< ::testing::PrintToString(log);

	// A second run replaces the copy with the database just built.
	const std::string built = testkit::read_file(kDB);
	testkit::write_file(kConf, "[only]\n\tpath=/volume1/only\n");
	EXPECT_EQ(UpdateShareDB(), 0);
	// After the first run the copy could only hold the older database, so equality with the bytes
	// read before this run proves it was overwritten.
	EXPECT_EQ(testkit::read_file(kDB + ".bak"), built);
	EXPECT_EQ(Stored(), (std::vector<std::string>{"only=/volume1/only"}));
}

TEST(ShareDBRebuild, AFailureKeepsTheOldDatabase)
{
	MakeEtcDirs();
	StoreOne("docs", "/volume1/docs");
	const std::string before = testkit::read_file(kDB);
	::unlink(kConf.c_str());
	EXPECT_EQ(UpdateShareDB(), -1);
	EXPECT_EQ(testkit::read_file(kDB), before);
	// The missing smb.conf must stop the step before it leaves a copy behind.
	EXPECT_FALSE(testkit::exists(kDB + ".bak"));
}

TEST(ShareDBRebuild, SetOneRefusesWhatItCannotStore)
{
	MakeEtcDirs();
	VEXOSHAREDB *db = VEXOShareDBOpen();
	ASSERT_NE(db, nullptr);
	VLIBSZHASH *hash = VLIBCSzHashAlloc(512);
	// The hash holds no path yet, so there is nothing to store.
	EXPECT_EQ(ShareDBSetOne(db, hash, "empty"), -1);
	EXPECT_EQ(ShareDBSetOne(nullptr, hash, "x"), -1);
	EXPECT_EQ(ShareDBSetOne(db, nullptr, "x"), -1);
	ASSERT_GE(VLIBCSzHashSetValue(&hash, "path", "/volume1/x"), 0);
	// The hash now has its path, so the null name is the only reason left to refuse; the next call
	// differs in the name alone and succeeds.
	EXPECT_EQ(ShareDBSetOne(db, hash, nullptr), -1);
	EXPECT_EQ(ShareDBSetOne(db, hash, "x"), 0);
	EXPECT_EQ(ShareDBSetOne(db, hash, "x"), -1); // already stored
	VLIBCSzHashFree(hash);
	VEXOShareDBClose(db);
}

TEST(RecycleBinMigration, HomeFirstAndTheKeyStaysAfterAFailure)
{
	MakeEtcDirs();
	// Off: the key goes, nothing turns on.
	testkit::write_file(kInfo, "cifs_recycle_bin_enabled=\"no\"\nkeep=\"1\"\n");
	EXPECT_EQ(UpdateRecycleBinConf(), 0);
	EXPECT_EQ(testkit::read_file(kInfo), "keep=\"1\"\n");

	// On without shares: the home folders' bin, then the key goes.
	testkit::write_file(kInfo, "cifs_recycle_bin_enabled=\"yes\"\n");
	StoreOne("docs", "/volume1/docs");
	VEXOSHAREDB *db = VEXOShareDBOpen();
	ASSERT_NE(db, nullptr);
	// Storing and then deleting leaves a database that opens but lists no shares.
	ASSERT_EQ(VEXOShareDBDelete(db, "docs"), 0);
	VEXOShareDBClose(db);
	EXPECT_EQ(UpdateRecycleBinConf(), 0);
	EXPECT_EQ(testkit::read_file(kInfo), "enable_homeshare_recyclebin=\"yes\"\n");
	// With the old key gone, a repeat run succeeds and changes nothing.
	EXPECT_EQ(UpdateRecycleBinConf(), 0);
	EXPECT_EQ(testkit::read_file(kInfo), "enable_homeshare_recyclebin=\"yes\"\n");

	// A share whose update fails (its volume is missing): -1 with the key kept, home done first.
	testkit::write_file(kInfo, "cifs_recycle_bin_enabled=\"yes\"\n");
	StoreOne("docs", "/volume1/docs");
	EXPECT_EQ(UpdateRecycleBinConf(), -1);
	// The file was rewritten without the home folders' key, so its presence here comes from the
	// failing run; the old key stays ahead of it, leaving a later run something to act on.
	EXPECT_EQ(testkit::read_file(kInfo), "cifs_recycle_bin_enabled=\"yes\"\nenable_homeshare_recyclebin=\"yes\"\n");
}

TEST(RecycleBinMigration, EveryListedShareGetsItsBin)
{
	MakeEtcDirs();
	::mkdir("/etc.defaults", 0755);
	testkit::write_file("/etc.defaults/vexoinfo.conf", "");
	testkit::write_file(kInfo, "cifs_recycle_bin_enabled=\"yes\"\n");
	::mkdir("/volume1", 0755);
	ASSERT_EQ(::mount("tmpfs", "/volume1", "tmpfs", 0, "mode=0755"), 0);
	testkit::kemu_configure("statfs /volume1 type=ext4 bsize=4096 bavail=100000\n");
	// Made after the mount, which would otherwise hide the share folders, and listed parent first
	// because mkdir creates one level at a time.
	for (const char *d : {"/volume1/docs", "/volume1/music", "/tmp", "/tmp/samba", "/tmp/samba/lock", "/tmp/samba/state",
			      "/tmp/samba/cache", "/tmp/samba/run", "/tmp/samba/private"})
		::mkdir(d, 0755);
	VEXOSHAREDB *db = VEXOShareDBOpen();
	ASSERT_NE(db, nullptr);
	StoreShare(db, "docs", "/volume1/docs");
	StoreShare(db, "music", "/volume1/music");
	// No share sections are written here, so the [docs] and [music] that testparm reports at the
	// end must have come from the database.
	testkit::write_file(kConf, "[global]\n\tworkgroup = HOUSE\n\tlock directory = /tmp/samba/lock\n"
				   "\tstate directory = /tmp/samba/state\n\tcache directory = /tmp/samba/cache\n"
				   "\tpid directory = /tmp/samba/run\n\tprivate dir = /tmp/samba/private\n");
	ASSERT_EQ(VEXOShareDBDump(db), 0);
	VEXOShareDBClose(db);

	EXPECT_EQ(UpdateRecycleBinConf(), 0);
	EXPECT_EQ(testkit::read_file(kInfo), "enable_homeshare_recyclebin=\"yes\"\n");
	for (const char *name : {"docs", "music"}) {
		VEXOSHARE *s = nullptr;
		ASSERT_EQ(VEXOShareGet(name, &s), 0) << name;
		// Masked so that other status bits cannot affect the result.
		EXPECT_EQ(s->status & VEXO_SHARE_RECYCLE, VEXO_SHARE_RECYCLE) << name;
		VEXOShareFree(s);
	}
	// The regenerated smb.conf is one the SMB server takes.
	const testkit::RunResult r = testkit::run_program({"/usr/bin/testparm", "-s", "--suppress-prompt", kConf});
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_NE(r.out.find("[docs]"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("[music]"), std::string::npos) << r.out;
}

} // namespace
} // namespace vexo::test::updater
