// The extended stat against the emulated appliance kernel: creation time and archive word from
// the fixture, the ordinary fields from the file.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "testkit/kemu.hpp"
#include "testkit/tempdir.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/error.h"
#include "vexocore/file_stat.h"

namespace vexo::test::core {

namespace {

// Sets the file's access and modification times (seconds, nanoseconds).
void set_times(const char *path, long long asec, long ansec, long long msec, long mnsec)
{
	struct timespec ts[2] = {{static_cast<time_t>(asec), ansec}, {static_cast<time_t>(msec), mnsec}};
	ASSERT_EQ(::utimensat(AT_FDCWD, path, ts, 0), 0);
}

TEST(ExtendedStat, ArchiveBitsCountOnlyWhileTheirValidBitIsSet)
{
	testkit::write_file("/etc/f", "x");
	const struct {
		unsigned word, expect;
	} cases[] = {
		{0x3E0, 0x3E0}, {0x3E1, 0x3E1}, {0x1E0, 0x000}, {0x1E1, 0x001}, {0x200, 0x200}, {0xC01, 0xC01},
	};
	for (auto &c : cases) {
		testkit::kemu_configure("extstat /etc/f archive=" + std::to_string(c.word) + "\n");
		VEXOSTAT v;
		ASSERT_EQ(VLIBCFileStat("/etc/f", VEXOST_ARCHIVE, &v), 0);
		EXPECT_EQ(v.st_archive, c.expect) << std::hex << c.word;
		EXPECT_EQ(v.st_size, 0); // not asked
	}
}

TEST(ExtendedStat, UnknownCreationTimeBecomesTheEarliestOtherTime)
{
	testkit::write_file("/etc/f", "x");
	struct stat st {};
	const struct {
		const char *fixture;
		long long asec;
		long ansec;
		long long msec;
		long mnsec;
		long long want_sec; // -2: the change time
		long want_nsec;
	} cases[] = {
		{"crtime=5000 crtime_nsec=7", 300, 0, 200, 0, 5000, 7}, // reported: kept
		{"crtime=0", 300, 0, 200, 9, 200, 9},                   // modification time is earliest
		{"crtime=-1", 200, 5, 200, 9, 200, 5},                  // nanoseconds break the tie
		{"crtime=0", 0, 0, 200, 0, 200, 0},                     // access time unset: skipped
		{"crtime=-1", -1, 0, 4102444800LL, 0, -2, 0},           // ...then the change time may win
		{"", 100, 0, 200, 0, 100, 0},                           // no fixture: nothing reported
	};
	for (auto &c : cases) {
		SCOPED_TRACE(std::string(c.fixture) + " atime " + std::to_string(c.asec));
		testkit::kemu_configure(std::string("extstat /etc/f ") + c.fixture + "\n");
		set_times("/etc/f", c.asec, c.ansec, c.msec, c.mnsec);
		ASSERT_EQ(::stat("/etc/f", &st), 0);
		long long want_sec = c.want_sec == -2 ? st.st_ctim.tv_sec : c.want_sec;
		long want_nsec = c.want_sec == -2 ? st.st_ctim.tv_nsec : c.want_nsec;
		// With the ordinary fields in the same call, without them (a second call), and through
		// the creation-time getter with and without the caller's fields.
		for (int flags : {VEXOST_BASIC | VEXOST_CREATE_TIME, VEXOST_CREATE_TIME}) {
			VEXOSTAT v;
			ASSERT_EQ(VLIBCFileStat("/etc/f", flags, &v), 0);
			EXPECT_EQ(v.st_crtim.tv_sec, want_sec);
			EXPECT_EQ(v.st_crtim.tv_nsec, want_nsec);
		}
		VEXOSTAT known;
		ASSERT_EQ(VLIBCFileStat("/etc/f", VEXOST_BASIC, &known), 0);
		for (const VEXOSTAT *p : {static_cast<const VEXOSTAT *>(nullptr), static_cast<const VEXOSTAT *>(&known)}) {
			struct timespec ts {};
			ASSERT_EQ(VLIBCFileCrtimeGet("/etc/f", p, 0, &ts), 0);
			EXPECT_EQ(ts.tv_sec, want_sec);
			EXPECT_EQ(ts.tv_nsec, want_nsec);
		}
	}
}

TEST(ExtendedStat, DescriptorsLinksAndCaselessNames)
{
	testkit::write_file("/etc/Share.cfg", "abc");
	ASSERT_EQ(::symlink("/etc/Share.cfg", "/etc/link"), 0);
	testkit::kemu_configure("extstat /etc/Share.cfg crtime=111 archive=0x240\n"
				"extstat /etc/link crtime=222\n");
	VEXOSTAT v;
	vexo::UniqueFd fd(::open("/etc/Share.cfg", O_RDONLY | O_CLOEXEC));
	ASSERT_EQ(VLIBCFileFStat(fd.get(), VEXOST_BASIC | VEXOST_ARCHIVE | VEXOST_CREATE_TIME, &v), 0);
	EXPECT_EQ(v.st_size, 3);
	EXPECT_EQ(v.st_archive, 0x240u);
	EXPECT_EQ(v.st_crtim.tv_sec, 111);

	ASSERT_EQ(VLIBCFileLStat("/etc/link", VEXOST_BASIC | VEXOST_CREATE_TIME, &v), 0);
	EXPECT_TRUE(S_ISLNK(v.st_mode));
	EXPECT_EQ(v.st_crtim.tv_sec, 222);

	ASSERT_EQ(VLIBCFileStatCaseless("/etc/share.CFG", VEXOST_CREATE_TIME, &v), 0);
	EXPECT_EQ(v.st_crtim.tv_sec, 111);
	struct timespec ts {};
	ASSERT_EQ(VLIBCFileCrtimeGet("/etc/SHARE.cfg", nullptr, 1, &ts), 0);
	EXPECT_EQ(ts.tv_sec, 111);
	EXPECT_EQ(VLIBCFileStat("/etc/share.CFG", VEXOST_BASIC, &v), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_READ);
}

TEST(ExtendedStat, AFailedKernelCallKeepsItsErrno)
{
	testkit::write_file("/etc/f", "x");
	testkit::kemu_configure("vendor 401 -1 EACCES\n");
	VEXOSTAT v;
	errno = 0;
	EXPECT_EQ(VLIBCFileStat("/etc/f", VEXOST_BASIC, &v), -1);
	EXPECT_EQ(errno, EACCES);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_READ);
	// The second call of a creation-time fallback fails the same way.
	testkit::kemu_configure("extstat /etc/f crtime=0\nfail vendor 2 EIO path=402\n");
	EXPECT_EQ(VLIBCFileLStat("/etc/f", VEXOST_CREATE_TIME, &v), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_READ);
	EXPECT_EQ(errno, EIO);
}

} // namespace

} // namespace vexo::test::core
