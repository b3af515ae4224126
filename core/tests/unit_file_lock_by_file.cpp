/*
 * Checks the lock that VLIBCFileLockTimeByFile takes on a path and VLIBCFileUnlockByFile ends
 * through the descriptor it gave. Rival attempts run in another process, so that conflicts are
 * seen between processes. The tests cover shared against exclusive, waiting for a holder that
 * leaves, and refused arguments. Both calls return 1 on success and 0 on failure, with the reason
 * in the error code.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "child_process.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexocore/lock.h"

namespace vexo::test::core {

namespace {

// Another process's attempt, timeout 0: 1 when it got the lock, 2 when it was refused with
// the descriptor left open for the caller, else 3.
int other_try(const std::string &path, int exclusive)
{
	return in_child([&] {
		int fd = -1;
		if (VLIBCFileLockTimeByFile(path.c_str(), exclusive, 0, &fd) == 1)
			return fd >= 0 ? 1 : 3;
		// A refused attempt still hands over an open descriptor, which the caller must close; a
		// failed close gives 3.
		return VLIBCErrGet() == VLIBC_ERR_LOCK && fd >= 0 && ::close(fd) == 0 ? 2 : 3;
	});
}

TEST(LockByFile, ExcludesOtherProcessesByMode)
{
	testkit::TempDir dir;
	const std::string path = dir / "job.lock";
	struct {
		int held_exclusive, asked_exclusive, outcome;
	} cases[] = {{0, 0, 1}, {0, 1, 2}, {1, 0, 2}, {1, 1, 2}};
	for (auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "held " << c.held_exclusive << " asked " << c.asked_exclusive);
		int fd = -1;
		ASSERT_EQ(VLIBCFileLockTimeByFile(path.c_str(), c.held_exclusive, 0, &fd), 1);
		EXPECT_EQ(other_try(path, c.asked_exclusive), c.outcome);
		EXPECT_EQ(VLIBCFileUnlockByFile(fd), 1);
		// Even an exclusive request succeeds now, so nothing of the old lock is left.
		EXPECT_EQ(other_try(path, 1), 1);
		EXPECT_EQ(::fcntl(fd, F_GETFD), -1); // closed
	}
	struct stat st;
	ASSERT_EQ(::stat(path.c_str(), &st), 0);
	EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST(LockByFile, RetriesUntilTheHolderLeaves)
{
	testkit::TempDir dir;
	const std::string path = dir / "job.lock";
	int held = -1;
	Holder other([&] { return VLIBCFileLockTimeByFile(path.c_str(), 1, 0, &held); },
		     [&] { VLIBCFileUnlockByFile(held); }, 300);
	// The holder must own the lock before the attempt below, or there would be nothing to wait
	// for.
	ASSERT_EQ(other.result(), 1);
	int fd = -1;
	EXPECT_EQ(VLIBCFileLockTimeByFile(path.c_str(), 1, 5, &fd), 1);
	EXPECT_EQ(VLIBCFileUnlockByFile(fd), 1);
}

TEST(LockByFile, ReportsBadArgumentsAndFailures)
{
	testkit::TempDir dir;
	const std::string path = dir / "job.lock";
	const std::string missing = dir / "no/such/dir";
	struct {
		const char *name;
		const char *path;
		int timeout;
		bool with_fd;
		int code;
	} cases[] = {
		{"no path", nullptr, 0, true, VLIBC_ERR_BAD_PARAM},
		{"no descriptor slot", path.c_str(), 0, false, VLIBC_ERR_BAD_PARAM},
		{"negative timeout", path.c_str(), -2, true, VLIBC_ERR_BAD_PARAM},
		{"missing directory", missing.c_str(), 0, true, VLIBC_ERR_OPEN},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		// -7 differs from the -1 expected after a failed open, so the check below proves the call
		// wrote it.
		int fd = -7;
		VLIBCErrSet(0);
		EXPECT_EQ(VLIBCFileLockTimeByFile(c.path, 1, c.timeout, c.with_fd ? &fd : nullptr), 0);
		EXPECT_EQ(VLIBCErrGet(), c.code);
		if (c.code == VLIBC_ERR_OPEN) {
			EXPECT_EQ(fd, -1);
		}
	}

	EXPECT_EQ(VLIBCFileUnlockByFile(-1), 0);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	int fd = -1;
	ASSERT_EQ(VLIBCFileLockTimeByFile(path.c_str(), 1, 0, &fd), 1);
	// Closing first makes the unlock fail on a stale number; opening anything in between could
	// reuse that number.
	ASSERT_EQ(::close(fd), 0);
	EXPECT_EQ(VLIBCFileUnlockByFile(fd), 0);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_UNLOCK);
}

} // namespace

} // namespace vexo::test::core
