// Directory creation with owner and mode, and volume UUIDs, inside a fresh root.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "testkit/log_lines.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexosdk/volume.h"

namespace vexo::test::sdk {

namespace {

// lstat does not follow links, so a symbolic link can't pass for the directory behind it in the
// S_ISDIR checks.
struct stat stat_of(const std::string &path)
{
	struct stat st = {};
	EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
	return st;
}

TEST(FSMkdirP, CreatesEveryMissingComponentWithModeAndOwner)
{
	::mkdir("/volume1", 0700);
	::chown("/volume1", 7, 7);
	const char *path = "/volume1/a/b/c/";
	const char *end = nullptr;
	const mode_t old = ::umask(022);
	// The umask of 022 would turn 0775 into 0755, so the 0775 checked below shows that the mode
	// doesn't go through the umask.
	ASSERT_EQ(VEXOFSMkdirP(path, &end, 0, 1026, 100, 0775), 0);
	// On success end points to the terminator, behind the trailing slash: offset 15 here.
	EXPECT_EQ(end, path + std::strlen(path));
	// A umask can only be read by setting it, so this one call restores the test's earlier value
	// and returns the one that was left in force.
	EXPECT_EQ(::umask(old), 022u) << "the umask is put back";
	for (const char *d : {"/volume1/a", "/volume1/a/b", "/volume1/a/b/c"}) {
		auto st = stat_of(d);
		EXPECT_TRUE(S_ISDIR(st.st_mode)) << d;
		EXPECT_EQ(st.st_mode & 07777, 0775u) << d << ": the mode is exact, not masked";
		EXPECT_EQ(st.st_uid, 1026u) << d;
		EXPECT_EQ(st.st_gid, 100u) << d;
	}
	auto top = stat_of("/volume1"); // an existing folder is left as it was
	EXPECT_EQ(top.st_mode & 07777, 0700u);
	EXPECT_EQ(top.st_uid, 7u);

	// Mode -1: 0777 under the umask. One owner id of -1: the process's own. Both -1: no chown.
	::umask(027);
	// 0777 & ~027 gives the 0750 checked below; the earlier 022 would give 0755.
	ASSERT_EQ(VEXOFSMkdirP("/volume1/m/n", nullptr, 0, 1026, static_cast<gid_t>(-1), -1), 0);
	::umask(022);
	auto st = stat_of("/volume1/m/n");
	EXPECT_EQ(st.st_mode & 07777, 0750u);
	EXPECT_EQ(st.st_uid, 1026u);
	EXPECT_EQ(st.st_gid, ::getegid());
	ASSERT_EQ(VEXOFSMkdirP("/volume1/o", nullptr, 0, static_cast<uid_t>(-1), static_cast<gid_t>(-1), 0700), 0);
	EXPECT_EQ(stat_of("/volume1/o").st_uid, ::geteuid());

	// Relative paths and doubled slashes.
	ASSERT_EQ(::chdir("/volume1"), 0);
	EXPECT_EQ(VEXOFSMkdirP("rel//x", nullptr, 0, static_cast<uid_t>(-1), static_cast<gid_t>(-1), 0755), 0);
	EXPECT_TRUE(S_ISDIR(stat_of("/volume1/rel/x").st_mode));
}

TEST(FSMkdirP, ExistingNonDirectoriesFailUnlessReplaced)
{
	testkit::write_file("/tmp/file", "x");
	// The offset 9 is the length of "/tmp/file". The first case fails because a file stands where
	// a parent is needed (ENOTDIR), the others because it is the last component (EEXIST); the
	// trailing slash of the third isn't counted in end.
	const struct {
		const char *path;
		int err, code;
		size_t failEnd; // offset of the end of the failed component
	} kCases[] = {{"/tmp/file/sub/x", ENOTDIR, 0xA100, 9}, {"/tmp/file", EEXIST, 0x0800, 9}, {"/tmp/file/", EEXIST, 0x0800, 9}};
	for (auto &c : kCases) {
		const char *end = nullptr;
		errno = 0;
		EXPECT_EQ(VEXOFSMkdirP(c.path, &end, 0, static_cast<uid_t>(-1), static_cast<gid_t>(-1), 0755), -1) << c.path;
		EXPECT_EQ(errno, c.err) << c.path;
		EXPECT_EQ(VLIBCErrGet(), c.code) << c.path;
		EXPECT_EQ(end, c.path + c.failEnd) << c.path;
		EXPECT_EQ(testkit::read_file("/tmp/file"), "x");
	}
	::symlink("/nowhere", "/tmp/dangling");
	EXPECT_EQ(VEXOFSMkdirP("/tmp/dangling/x", nullptr, 0, static_cast<uid_t>(-1), static_cast<gid_t>(-1), 0755), -1);

	// The third argument 1 lets a non-directory in the way be replaced. The file becomes the
	// directory that the link further down points to, so these steps can't be reordered.
	EXPECT_EQ(VEXOFSMkdirP("/tmp/file/sub", nullptr, 1, static_cast<uid_t>(-1), static_cast<gid_t>(-1), 0755), 0);
	EXPECT_TRUE(S_ISDIR(stat_of("/tmp/file/sub").st_mode));
	// stat_of uses lstat, so the check passes only if the link itself gave way to a directory.
	EXPECT_EQ(VEXOFSMkdirP("/tmp/dangling", nullptr, 1, static_cast<uid_t>(-1), static_cast<gid_t>(-1), 0755), 0);
	EXPECT_TRUE(S_ISDIR(stat_of("/tmp/dangling").st_mode));
	// A folder behind a link counts as an existing folder.
	::symlink("/tmp/file", "/tmp/link");
	EXPECT_EQ(VEXOFSMkdirP("/tmp/link/sub2", nullptr, 0, static_cast<uid_t>(-1), static_cast<gid_t>(-1), 0755), 0);
	EXPECT_TRUE(S_ISDIR(stat_of("/tmp/file/sub2").st_mode));
}

TEST(FSMkdirP, NullOrEmptyPathIsRefused)
{
	testkit::SyslogCapture log("/dev/log");
	EXPECT_EQ(VEXOFSMkdirP(nullptr, nullptr, 0, 0, 0, 0755), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(VEXOFSMkdirP("", nullptr, 0, 0, 0, 0755), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	const auto r = log.records();
	EXPECT_TRUE(testkit::logged(r, "fs_mkdir_p.cpp", "Invaild Argument (((void *)0) != szPath)=[0]\n"));
	EXPECT_TRUE(testkit::logged(r, "fs_mkdir_p.cpp", "Invaild Argument (0 != *szPath)=[0]\n"));
}

TEST(FSUuid, ReadsTheVolumesKeyFromTheMap)
{
	testkit::SyslogCapture log("/dev/log");
	::mkdir("/usr/vexo", 0755);
	::mkdir("/usr/vexo/etc", 0755);
	// One value is quoted and one bare, and the second key has two path components:
	// "/volume1/share/dir" is looked up as /volume1, "/volumeUSB1/usbshare/x" as
	// /volumeUSB1/usbshare. The quotes aren't part of the result.
	testkit::write_file("/usr/vexo/etc/volume_uuid.map", "/volume1=\"1b4e28ba-2fa1\"\n/volumeUSB1/usbshare=u-1\n");
	char uuid[64];
	EXPECT_EQ(VEXOFSUuidGet("/volume1/share/dir", uuid, sizeof uuid), 0);
	EXPECT_STREQ(uuid, "1b4e28ba-2fa1");
	EXPECT_EQ(VEXOFSUuidGet("/volumeUSB1/usbshare/x", uuid, sizeof uuid), 0);
	EXPECT_STREQ(uuid, "u-1");
	EXPECT_EQ(VEXOFSUuidGet("/volume2", uuid, sizeof uuid), -1);
	// The value has 13 characters and needs 14 bytes; a buffer of 5 gives an error, not a cut-off
	// uuid.
	EXPECT_EQ(VEXOFSUuidGet("/volume1", uuid, 5), -1);
	EXPECT_EQ(VEXOFSUuidGet("/tmp", uuid, sizeof uuid), -1);
	EXPECT_EQ(VEXOFSUuidGet(nullptr, uuid, sizeof uuid), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	const auto r = log.records();
	// The -1 results look alike to the caller; the log separates a key absent from the map, a
	// value that could not be fetched and a path with no volume in it.
	EXPECT_TRUE(testkit::logged(r, "fs_uuid_get.cpp", "key [/volume2] not found in [/usr/vexo/etc/volume_uuid.map]"));
	EXPECT_TRUE(testkit::logged(r, "fs_uuid_get.cpp", "Fail to get uuid of [/volume1] from [/usr/vexo/etc/volume_uuid.map]"));
	EXPECT_TRUE(testkit::logged(r, "fs_uuid_get.cpp", "Fail to parse volume path from [/tmp]"));
}

} // namespace

} // namespace vexo::test::sdk
