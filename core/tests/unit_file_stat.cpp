// The extended stat on this host, whose kernel lacks the appliance's call: the record comes
// from statx.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testkit/tempdir.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/error.h"
#include "vexocore/file_stat.h"

namespace vexo::test::core {

namespace {

constexpr int kAll = VEXOST_BASIC | VEXOST_ARCHIVE | VEXOST_CREATE_TIME;

// Compares a record with what the system's own stat gave. Access time is left out, and the change
// time is compared only to the second.
void expect_same(const VEXOSTAT &v, const struct stat &st)
{
	EXPECT_EQ(v.st_dev, st.st_dev);
	EXPECT_EQ(v.st_ino, st.st_ino);
	EXPECT_EQ(v.st_mode, st.st_mode);
	EXPECT_EQ(v.st_nlink, st.st_nlink);
	EXPECT_EQ(v.st_uid, st.st_uid);
	EXPECT_EQ(v.st_gid, st.st_gid);
	EXPECT_EQ(v.st_size, st.st_size);
	EXPECT_EQ(v.st_blocks, st.st_blocks);
	EXPECT_EQ(v.st_mtim.tv_sec, st.st_mtim.tv_sec);
	EXPECT_EQ(v.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
	EXPECT_EQ(v.st_ctim.tv_sec, st.st_ctim.tv_sec);
}

TEST(FileStat, WithoutTheKernelCallTheRecordComesFromStatx)
{
	testkit::TempDir dir;
	const std::string path = dir / "f", link = dir / "l";
	testkit::write_file(path, "12345");
	ASSERT_EQ(::symlink("f", link.c_str()), 0);
	struct stat st {}, lst {};
	ASSERT_EQ(::stat(path.c_str(), &st), 0);
	ASSERT_EQ(::lstat(link.c_str(), &lst), 0);

	VEXOSTAT v;
	// VLIBCFileStat follows the link, so it must equal st, of size 5 for "12345"; the LStat call
	// below describes the link itself, of size 1 for its target "f".
	ASSERT_EQ(VLIBCFileStat(link.c_str(), kAll, &v), 0);
	expect_same(v, st);
	EXPECT_EQ(v.st_archive, 0u);
	// The birth time, or where the file system keeps none, the earliest other time.
	EXPECT_GT(v.st_crtim.tv_sec, 0);
	EXPECT_LE(v.st_crtim.tv_sec, st.st_mtim.tv_sec);

	ASSERT_EQ(VLIBCFileLStat(link.c_str(), VEXOST_BASIC, &v), 0);
	expect_same(v, lst);
	// v still held the birth time from the first call, so 0 here shows that a field not asked for
	// is cleared.
	EXPECT_EQ(v.st_crtim.tv_sec, 0); // not asked

	vexo::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
	ASSERT_EQ(VLIBCFileFStat(fd.get(), VEXOST_BASIC, &v), 0);
	expect_same(v, st);

	struct timespec ts {};
	ASSERT_EQ(VLIBCFileCrtimeGet(path.c_str(), nullptr, 0, &ts), 0);
	EXPECT_GT(ts.tv_sec, 0);
}

TEST(FileStat, CaselessCallsMatchTheLastComponentWithoutCase)
{
	testkit::TempDir dir;
	testkit::write_file(dir / "Config.TXT", "x");
	testkit::write_file(dir / "straße", "yy");
	VEXOSTAT v;
	// The two files differ in size, 1 and 2 bytes, so the size shows which one was found.
	// "STRASSE" reaches "straße" because ß folds to ss.
	ASSERT_EQ(VLIBCFileStatCaseless((dir / "config.txt").c_str(), VEXOST_BASIC, &v), 0);
	EXPECT_EQ(v.st_size, 1);
	ASSERT_EQ(VLIBCFileLStatCaseless((dir / "STRASSE").c_str(), VEXOST_BASIC, &v), 0);
	EXPECT_EQ(v.st_size, 2);
	struct timespec ts {};
	EXPECT_EQ(VLIBCFileCrtimeGet((dir / "CONFIG.txt").c_str(), nullptr, 1, &ts), 0);

	// Cleared so that the ENOENT below must come from this call: the exact call does not find
	// "Config.TXT" under another case, and errno stays readable beside the library's own code.
	errno = 0;
	EXPECT_EQ(VLIBCFileStat((dir / "config.txt").c_str(), VEXOST_BASIC, &v), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_READ);
	EXPECT_EQ(errno, ENOENT);
	EXPECT_EQ(VLIBCFileStatCaseless((dir / "other").c_str(), VEXOST_BASIC, &v), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_READ);
	EXPECT_EQ(VLIBCFileCrtimeGet((dir / "CONFIG.txt").c_str(), nullptr, 0, &ts), -1);
}

TEST(FileStat, RefusesCaselessWhereTheCallIsExact)
{
	VEXOSTAT v;
	struct timespec ts;
	// The path exists, so the failure comes from the flag alone: callers have to use the Caseless
	// functions rather than pass it.
	EXPECT_EQ(VLIBCFileStat("/", VEXOST_BASIC | VEXOST_IS_CASELESS, &v), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(VLIBCFileLStat("/", VEXOST_IS_CASELESS, &v), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	// A descriptor carries no name to match, and the flag has an error code of its own here.
	EXPECT_EQ(VLIBCFileFStat(0, VEXOST_IS_CASELESS, &v), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_CASELESS_FD);
	EXPECT_EQ(VLIBCFileStat(nullptr, VEXOST_BASIC, &v), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(VLIBCFileCrtimeGet(nullptr, nullptr, 0, &ts), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(VLIBCFileCrtimeGet("/", nullptr, 0, nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

} // namespace

} // namespace vexo::test::core
