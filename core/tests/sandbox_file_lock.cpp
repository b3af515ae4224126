// The named lock files, in an appliance root of their own: "/tmp/lock/" is the real path.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "child_process.hpp"
#include "testkit/kemu.hpp"
#include "testkit/tempdir.hpp"
#include "vexo/file_lock.hpp"
#include "vexocore/error.h"
#include "vexocore/lock.h"

namespace vexo::test::core {

namespace {

const struct {
	unsigned bit;
	const char *path;
} kLocks[] = {
	{0x00000800, "/tmp/lock/lock_vexoinfo"},   {0x00000010, "/tmp/lock/lock_pw"},
	{0x00000020, "/tmp/lock/lock_gr"},         {0x00000080, "/tmp/lock/lock_rc"},
	{0x00000100, "/tmp/lock/lock_host"},       {0x00000040, "/tmp/lock/lock_smb"},
	{0x00000200, "/tmp/lock/lock_exports"},    {0x00000400, "/tmp/lock/lock_nw"},
	{0x00001000, "/tmp/lock/lock_apple"},      {0x00002000, "/tmp/lock/lock_snmp"},
	{0x00004000, "/tmp/lock/lock_win"},        {0x00008000, "/tmp/lock/lock_tapebkp"},
	{0x00010000, "/tmp/lock/lock_connect"},    {0x00020000, "/tmp/lock/lock_usbidmap"},
	{0x00040000, "/tmp/lock/lock_duseruid"},   {0x00080000, "/tmp/lock/lock_dusergid"},
	{0x00100000, "/tmp/lock/lock_fstab"},      {0x00200000, "/tmp/lock/lock_hotswap"},
	{0x00400000, "/tmp/lock/lock_space"},      {0x00800000, "/tmp/lock/lock_ttys1"},
	{0x01000000, "/tmp/lock/lock_srvmgr"},     {0x02000000, "/tmp/lock/lock_vexomount"},
	{0x04000000, "/tmp/lock/lock_lunbkptask"}, {0x08000000, "/tmp/lock/lock_lunbkp_env"},
	{0x10000000, "/tmp/lock/lock_pkg"},        {0x20000000, "/tmp/lock/lock_ftp_currlog"},
	{0x40000000, "/tmp/lock/lock_sshd_refernce"}, {0x80000000, "/tmp/lock/lock_sftp_currlog"},
};

constexpr int kInfo = VLIBC_LOCK_VEXOINFO;
constexpr int kPw = VLIBC_LOCK_PW;
constexpr int kHost = VLIBC_LOCK_HOST;
constexpr int kSmb = VLIBC_LOCK_SMB;
const char kInfoFile[] = "/tmp/lock/lock_vexoinfo";
const char kHostFile[] = "/tmp/lock/lock_host";

const char *path_of(int bit)
{
	for (auto &l : kLocks)
		if (l.bit == static_cast<unsigned>(bit))
			return l.path;
	return "";
}

// Whether another process can take path's lock with op (LOCK_SH or LOCK_EX) right now.
bool others_can(const char *path, int op)
{
	return in_child([&] {
		       int fd = ::open(path, O_RDONLY | O_CLOEXEC);
		       return fd >= 0 && ::flock(fd, op | LOCK_NB) == 0 ? 0 : 1;
	       }) == 0;
}

// The lock files whose lock is held through some open file description: a fresh one of this
// process cannot take them exclusively.
std::vector<std::string> busy_files()
{
	std::vector<std::string> busy;
	for (auto &l : kLocks) {
		int fd = ::open(l.path, O_RDONLY | O_CLOEXEC);
		if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
			busy.push_back(l.path);
		if (fd >= 0)
			::close(fd);
	}
	return busy;
}

// How many descriptors of this process are open on lock files.
int open_lock_files()
{
	int n = 0;
	for (auto &e : std::filesystem::directory_iterator("/proc/self/fd")) {
		std::error_code ec;
		auto target = std::filesystem::read_symlink(e.path(), ec).string();
		n += target.rfind("/tmp/lock/", 0) == 0;
	}
	return n;
}

// Another process that takes flags through the library, with a table of its own.
struct LockHolder : Holder {
	explicit LockHolder(int flags, int hold_ms = -1)
		: Holder(
			  [flags] {
				  vexo::file_lock_close_all();
				  return VLIBCFileLock(flags, 0);
			  },
			  [flags] { VLIBCFileUnlock(flags); }, hold_ms)
	{
	}
};

double seconds_since(std::chrono::steady_clock::time_point t0)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

TEST(LockDirectory, IsMadeWithEveryLockFileAndMended)
{
	struct stat st;
	ASSERT_NE(::lstat("/tmp/lock", &st), 0);
	ASSERT_EQ(VLIBCFileLockCheckDir(), 0);
	ASSERT_EQ(::lstat("/tmp/lock", &st), 0);
	EXPECT_TRUE(S_ISDIR(st.st_mode));
	EXPECT_EQ(st.st_mode & 07777, 0755u);
	for (auto &l : kLocks)
		EXPECT_TRUE(::lstat(l.path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) << l.path;

	ASSERT_EQ(::unlink("/tmp/lock/lock_pkg"), 0);
	ASSERT_EQ(::chmod("/tmp/lock", 0700), 0);
	ASSERT_EQ(VLIBCFileLock(kInfo | VLIBC_LOCK_EX_NB, 0), 0);
	EXPECT_TRUE(::lstat("/tmp/lock/lock_pkg", &st) == 0 && S_ISREG(st.st_mode));
	ASSERT_EQ(::lstat("/tmp/lock", &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0755u);
	EXPECT_EQ(VLIBCFileUnlock(kInfo), 0);
}

// A lock after a check that found nothing to change looks at the directory once; every change
// made since, however soon, is still seen and mended or refused as on the first check.
TEST(LockDirectory, ALaterLockSeesEveryChangeSinceAnUnchangedCheck)
{
	timespec res{};
	::clock_getres(CLOCK_REALTIME_COARSE, &res);
	const auto tick = std::chrono::nanoseconds(res.tv_sec * 1000000000LL + res.tv_nsec);
	struct Case {
		const char *name;
		void (*change)();
		int rc, code; // of the lock after the change
	} cases[] = {
		{"a lock file removed", [] { ASSERT_EQ(::unlink("/tmp/lock/lock_pkg"), 0); }, 0, 0},
		{"the mode changed", [] { ASSERT_EQ(::chmod("/tmp/lock", 0700), 0); }, 0, 0},
		{"a lock file replaced by a link",
		 [] {
			 ASSERT_EQ(::unlink("/tmp/lock/lock_gr"), 0);
			 ASSERT_EQ(::symlink("/etc/target", "/tmp/lock/lock_gr"), 0);
		 },
		 -1, VLIBC_ERR_OPEN},
		{"the directory replaced by a link to it",
		 [] {
			 ASSERT_EQ(::rename("/tmp/lock", "/tmp/lock.moved"), 0);
			 ASSERT_EQ(::symlink("/tmp/lock.moved", "/tmp/lock"), 0);
		 },
		 -1, VLIBC_ERR_LOCK_DIR},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_EQ(VLIBCFileLockCheckDir(), 0);
		std::this_thread::sleep_for(3 * tick + std::chrono::milliseconds(10)); // the check's times settle
		ASSERT_EQ(VLIBCFileLock(kInfo | VLIBC_LOCK_EX_NB, 0), 0);
		ASSERT_EQ(VLIBCFileUnlock(kInfo), 0);
		c.change();
		VLIBCErrSet(0);
		EXPECT_EQ(VLIBCFileLock(kInfo | VLIBC_LOCK_EX_NB, 0), c.rc);
		EXPECT_EQ(VLIBCErrGet(), c.code);
		if (c.rc == 0) {
			EXPECT_EQ(VLIBCFileUnlock(kInfo), 0);
			struct stat st;
			ASSERT_EQ(::lstat("/tmp/lock", &st), 0);
			EXPECT_EQ(st.st_mode & 07777, 0755u);
			for (auto &l : kLocks)
				EXPECT_TRUE(::lstat(l.path, &st) == 0 && S_ISREG(st.st_mode)) << l.path;
		}
		EXPECT_FALSE(testkit::exists("/etc/target"));
		std::filesystem::remove_all("/tmp/lock");
		std::filesystem::remove_all("/tmp/lock.moved");
	}
	EXPECT_EQ(open_lock_files(), 0);
}

TEST(LockDirectory, EachBitLocksItsOwnFile)
{
	for (auto &l : kLocks) {
		ASSERT_EQ(VLIBCFileLock(static_cast<int>(l.bit) | VLIBC_LOCK_EX_NB, 0), 0) << l.path;
		EXPECT_EQ(busy_files(), std::vector<std::string>{l.path});
		EXPECT_EQ(VLIBCFileUnlock(static_cast<int>(l.bit)), 0);
	}
	EXPECT_TRUE(busy_files().empty());

	ASSERT_EQ(VLIBCFileLock(static_cast<int>(0xFFFFFFF0u | VLIBC_LOCK_EX_NB), 0), 0);
	EXPECT_EQ(busy_files().size(), std::size(kLocks));
	EXPECT_EQ(VLIBCFileUnlock(static_cast<int>(0xFFFFFFF0u)), 0);
	EXPECT_TRUE(busy_files().empty());
	EXPECT_EQ(open_lock_files(), 0);
}

// The lock files are made by root in the world-writable /tmp: a directory planted there by
// someone else, or a link, is refused before anything is changed or created through it.
TEST(LockDirectory, RefusesWhatIsNotADirectoryOfRoot)
{
	struct Case {
		const char *name;
		void (*lay)();
	} cases[] = {
		{"a regular file", [] { testkit::write_file("/tmp/lock", ""); }},
		{"a link to a directory",
		 [] {
			 ASSERT_EQ(::mkdir("/etc/elsewhere", 0700), 0);
			 ASSERT_EQ(::symlink("/etc/elsewhere", "/tmp/lock"), 0);
		 }},
		{"a directory of another user",
		 [] {
			 ASSERT_EQ(::mkdir("/tmp/lock", 0700), 0);
			 ASSERT_EQ(::chown("/tmp/lock", 1000, 1000), 0);
		 }},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		c.lay();
		VLIBCErrSet(0);
		EXPECT_EQ(VLIBCFileLock(kInfo | VLIBC_LOCK_EX_NB, 0), -1);
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_LOCK_DIR);
		EXPECT_EQ(VLIBCFileLockCheckDir(), -1);
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_LOCK_DIR);

		struct stat st;
		const char *dir = ::lstat("/etc/elsewhere", &st) == 0 ? "/etc/elsewhere" : "/tmp/lock";
		if (::stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) {
			EXPECT_EQ(st.st_mode & 07777, 0700u);
			EXPECT_TRUE(std::filesystem::is_empty(dir));
		}
		std::filesystem::remove_all("/tmp/lock");
		std::filesystem::remove_all("/etc/elsewhere");
	}
}

TEST(LockDirectory, NeverMakesALockFileThroughALink)
{
	struct Case {
		const char *name;
		const char *path;
		void (*lay)(const char *path);
	} cases[] = {
		{"a link to a file", kInfoFile,
		 [](const char *p) {
			 testkit::write_file("/etc/target", "keep");
			 ASSERT_EQ(::symlink("/etc/target", p), 0);
		 }},
		{"a dangling link", "/tmp/lock/lock_pw", [](const char *p) { ASSERT_EQ(::symlink("/etc/target", p), 0); }},
		{"a directory", "/tmp/lock/lock_gr", [](const char *p) { ASSERT_EQ(::mkdir(p, 0755), 0); }},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_EQ(::mkdir("/tmp/lock", 0755), 0);
		c.lay(c.path);
		VLIBCErrSet(0);
		EXPECT_EQ(VLIBCFileLockCheckDir(), -1);
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_OPEN);
		EXPECT_EQ(VLIBCFileLock(kInfo | VLIBC_LOCK_EX_NB, 0), -1);
		if (testkit::exists("/etc/target")) {
			EXPECT_EQ(testkit::read_file("/etc/target"), "keep");
		}
		std::filesystem::remove_all("/tmp/lock");
		std::filesystem::remove_all("/etc/target");
	}
	EXPECT_FALSE(testkit::exists("/etc/target"));
	EXPECT_EQ(open_lock_files(), 0);
}

TEST(FileLock, SharedAndExclusiveBetweenProcesses)
{
	struct {
		int held, asked;
		bool granted;
	} cases[] = {
		{VLIBC_LOCK_SH_NB, VLIBC_LOCK_SH_NB, true},
		{VLIBC_LOCK_SH_NB, VLIBC_LOCK_EX_NB, false},
		{VLIBC_LOCK_EX_NB, VLIBC_LOCK_SH_NB, false},
		{VLIBC_LOCK_EX_NB, VLIBC_LOCK_EX_NB, false},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "held " << c.held << " asked " << c.asked);
		LockHolder other(kHost | c.held);
		ASSERT_EQ(other.result(), 0);
		VLIBCErrSet(0);
		if (c.granted) {
			EXPECT_EQ(VLIBCFileLock(kHost | c.asked, 0), 0);
			EXPECT_EQ(VLIBCFileUnlock(kHost), 0);
		} else {
			EXPECT_EQ(VLIBCFileLock(kHost | c.asked, 0), -1);
			EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_LOCK);
		}
		EXPECT_EQ(open_lock_files(), 0);
	}
}

// Each attempt opens the lock file once, so the trace counts the attempts exactly; the time
// has only a lower bound (the pauses) and a generous upper one.
TEST(FileLock, TriesTwentyTimesASecondUntilTheTimeout)
{
	LockHolder other(kInfo | VLIBC_LOCK_EX_NB);
	ASSERT_EQ(other.result(), 0);
	testkit::kemu_configure("trace open\n");
	auto attempts = [] {
		std::string trace = testkit::read_file("/.testkit/kemu.trace");
		int n = 0;
		for (size_t pos = 0; (pos = trace.find("open /tmp/lock/lock_vexoinfo\n", pos)) != std::string::npos; pos++)
			n++;
		return n;
	};

	testkit::write_file("/.testkit/kemu.trace", "");
	auto t0 = std::chrono::steady_clock::now();
	EXPECT_EQ(VLIBCFileLock(kInfo | VLIBC_LOCK_EX_NB, 0), -1);
	double once = seconds_since(t0);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_LOCK);
	EXPECT_EQ(attempts(), 1);

	testkit::write_file("/.testkit/kemu.trace", "");
	t0 = std::chrono::steady_clock::now();
	EXPECT_EQ(VLIBCFileLock(kInfo | VLIBC_LOCK_EX_NB, 1), -1);
	double second = seconds_since(t0);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_LOCK);
	EXPECT_EQ(attempts(), 21);
	EXPECT_GE(second, 0.95); // twenty pauses of 50 ms
	EXPECT_LT(second, 30.0);
	EXPECT_LT(once, second);
	testkit::kemu_configure("");
	EXPECT_EQ(open_lock_files(), 0);
}

TEST(FileLock, WaitsWithoutLimitUntilTheHolderLeaves)
{
	LockHolder other(kInfo | VLIBC_LOCK_EX_NB, 300);
	ASSERT_EQ(other.result(), 0);
	EXPECT_EQ(VLIBCFileLock(kInfo | VLIBC_LOCK_EX_NB, -1), 0);
	EXPECT_FALSE(others_can(kInfoFile, LOCK_SH));
	EXPECT_EQ(VLIBCFileUnlock(kInfo), 0);
}

TEST(FileLock, NestsWithinAProcess)
{
	ASSERT_EQ(VLIBCFileLock(kInfo | VLIBC_LOCK_EX_NB, 5), 0);
	ASSERT_EQ(VLIBCFileLock(kInfo | VLIBC_LOCK_EX_NB, 5), 0);
	ASSERT_EQ(VLIBCFileLock(kInfo | VLIBC_LOCK_SH_NB, 0), 0); // an exclusive hold serves a shared ask
	EXPECT_EQ(open_lock_files(), 1);
	for (int left = 2; left > 0; left--) {
		EXPECT_FALSE(others_can(kInfoFile, LOCK_SH));
		EXPECT_EQ(VLIBCFileUnlock(kInfo), 0);
	}
	EXPECT_FALSE(others_can(kInfoFile, LOCK_SH));
	EXPECT_EQ(VLIBCFileUnlock(kInfo), 0);
	EXPECT_TRUE(others_can(kInfoFile, LOCK_EX));
	EXPECT_EQ(VLIBCFileUnlock(kInfo), 0); // not held: nothing to do
	EXPECT_EQ(open_lock_files(), 0);
}

TEST(FileLock, SharedHoldIsNeverUpgraded)
{
	ASSERT_EQ(VLIBCFileLock(kHost | VLIBC_LOCK_SH_NB, 5), 0);
	VLIBCErrSet(0);
	auto t0 = std::chrono::steady_clock::now();
	EXPECT_EQ(VLIBCFileLock(kPw | kHost | VLIBC_LOCK_EX_NB, 5), -1);
	EXPECT_LT(seconds_since(t0), 4.0); // refused at once, not retried for the timeout
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_LOCK);

	EXPECT_TRUE(others_can("/tmp/lock/lock_pw", LOCK_EX)); // taken before the refusal, given back
	EXPECT_TRUE(others_can(kHostFile, LOCK_SH));
	EXPECT_FALSE(others_can(kHostFile, LOCK_EX));
	EXPECT_EQ(VLIBCFileUnlock(kHost), 0); // the old count was 1
	EXPECT_TRUE(others_can(kHostFile, LOCK_EX));
}

TEST(FileLock, FailedAttemptKeepsNothingItTook)
{
	struct {
		int held_before, busy, asked;
	} cases[] = {
		{0, kInfo, kSmb | kInfo},     // the first in table order is busy
		{0, kSmb, kSmb | kInfo},      // lock_vexoinfo was taken before lock_smb failed
		{kInfo, kSmb, kSmb | kInfo},  // a nested level is given back, the hold stays
	};
	for (auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "busy " << c.busy << " held " << c.held_before);
		if (c.held_before) {
			ASSERT_EQ(VLIBCFileLock(c.held_before | VLIBC_LOCK_EX_NB, 0), 0);
		}
		LockHolder other(c.busy | VLIBC_LOCK_EX_NB);
		ASSERT_EQ(other.result(), 0);
		VLIBCErrSet(0);
		EXPECT_EQ(VLIBCFileLock(c.asked | VLIBC_LOCK_EX_NB, 0), -1);
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_LOCK);
		if (c.held_before) {
			EXPECT_FALSE(others_can(path_of(c.held_before), LOCK_SH));
			EXPECT_EQ(VLIBCFileUnlock(c.held_before), 0);
		}
		EXPECT_TRUE(others_can(path_of(c.asked & ~c.busy), LOCK_EX));
		EXPECT_EQ(open_lock_files(), 0);
	}
}

TEST(FileLock, RefusesBadOperationsAndTimeouts)
{
	struct {
		int flags, timeout, code;
	} cases[] = {
		{kInfo | 0x8, 0, VLIBC_ERR_BAD_PARAM}, // flock's unlock
		{kInfo, 0, VLIBC_ERR_BAD_PARAM},
		{kInfo | VLIBC_LOCK_SH | VLIBC_LOCK_EX, 0, VLIBC_ERR_BAD_PARAM},
		{kInfo | VLIBC_LOCK_EX_NB, -2, VLIBC_ERR_LOCK}, // no attempt, though the lock is free
	};
	for (auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "flags " << c.flags << " timeout " << c.timeout);
		VLIBCErrSet(0);
		EXPECT_EQ(VLIBCFileLock(c.flags, c.timeout), -1);
		EXPECT_EQ(VLIBCErrGet(), c.code);
		EXPECT_EQ(open_lock_files(), 0);
	}
	EXPECT_EQ(VLIBCFileLock(VLIBC_LOCK_EX_NB, 0), 0); // no lock named: nothing to take
}

TEST(FileUnlock, FailedReleaseStillClosesAndClearsTheRow)
{
	ASSERT_EQ(VLIBCFileLock(kInfo | VLIBC_LOCK_EX_NB, 0), 0);
	testkit::kemu_configure("fail flock 1 EIO path=lock_vexoinfo\n");
	VLIBCErrSet(0);
	EXPECT_EQ(VLIBCFileUnlock(kInfo), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_UNLOCK);
	testkit::kemu_configure("");
	EXPECT_EQ(open_lock_files(), 0);
	EXPECT_TRUE(others_can(kInfoFile, LOCK_EX));

	// A stale row would make this a nested level without a kernel lock behind it.
	ASSERT_EQ(VLIBCFileLock(kInfo | VLIBC_LOCK_EX_NB, 0), 0);
	EXPECT_FALSE(others_can(kInfoFile, LOCK_SH));
	EXPECT_EQ(VLIBCFileUnlock(kInfo), 0);
	EXPECT_TRUE(others_can(kInfoFile, LOCK_EX));
}

// A child of a plain fork shares the parent's open lock files: its unlock releases the
// parent's kernel lock, though the parent's table still says it holds it. This is why the
// fork options that prepare a child close the table first.
TEST(ForkedChild, PlainChildUnlockReleasesTheParentsLock)
{
	ASSERT_EQ(VLIBCFileLock(kInfo | VLIBC_LOCK_EX_NB, 0), 0);
	EXPECT_EQ(in_child([] { return VLIBCFileUnlock(kInfo) == 0 ? 0 : 1; }), 0);
	EXPECT_TRUE(others_can(kInfoFile, LOCK_EX));
	EXPECT_EQ(VLIBCFileUnlock(kInfo), 0);
}

TEST(ForkedChild, ClosedTableLeavesTheParentsLocks)
{
	struct {
		const char *name;
		int (*close_all)();
	} ways[] = {{"internal", vexo::file_lock_close_all}, {"public", VLIBCFileLockCloseAll}};
	for (auto &w : ways) {
		SCOPED_TRACE(w.name);
		ASSERT_EQ(VLIBCFileLock(kInfo | VLIBC_LOCK_EX_NB, 0), 0);
		ASSERT_EQ(VLIBCFileLock(kInfo | VLIBC_LOCK_EX_NB, 0), 0);
		ASSERT_EQ(VLIBCFileLock(kHost | VLIBC_LOCK_SH_NB, 0), 0);
		int close_all_failed = 1, unlock_failed = 2, files_left_open = 4, got_parents_lock = 8,
		    could_not_share = 16;
		int faults = in_child([&] {
			int f = 0;
			if (w.close_all() != 0)
				f |= close_all_failed;
			if (VLIBCFileUnlock(kInfo | kHost) != 0)
				f |= unlock_failed;
			if (open_lock_files() != 0)
				f |= files_left_open;
			if (VLIBCFileLock(kInfo | VLIBC_LOCK_EX_NB, 0) != -1)
				f |= got_parents_lock;
			if (VLIBCFileLock(kHost | VLIBC_LOCK_SH_NB, 0) != 0)
				f |= could_not_share;
			VLIBCFileUnlock(kHost);
			return f;
		});
		EXPECT_EQ(faults, 0);
		EXPECT_FALSE(others_can(kInfoFile, LOCK_SH));
		EXPECT_FALSE(others_can(kHostFile, LOCK_EX));
		EXPECT_EQ(VLIBCFileUnlock(kInfo | kHost), 0);
		EXPECT_FALSE(others_can(kInfoFile, LOCK_SH)); // still held once
		EXPECT_EQ(VLIBCFileUnlock(kInfo), 0);
		EXPECT_TRUE(busy_files().empty());
	}
}

} // namespace

} // namespace vexo::test::core
