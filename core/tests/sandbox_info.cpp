// The appliance settings and the model's capabilities, in an appliance root of their own:
// "/etc/vexoinfo.conf", "/etc.defaults/vexoinfo.conf", "/tmp/lock/" and "/bin/get_key_value"
// are the real paths.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "child_process.hpp"
#include "testkit/inside.hpp"
#include "testkit/kemu.hpp"
#include "testkit/tempdir.hpp"
#include "vexo/file_lock.hpp"
#include "vexocore/error.h"
#include "vexocore/info.h"
#include "vexocore/lock.h"

namespace vexo::test::core {

namespace {

// These tests write a real settings or defaults file, call the library, then check the return
// value, the error code and the file left behind. The setters and the key removal rewrite the
// settings file under the settings lock, so their tests also probe that lock from another process,
// once after success and once after failure. The support predicates read the defaults file, and
// those that remember their answer run in child processes so that no case sees another's cache.
// The serial test needs neither file and works on a pseudo-terminal.
const char kSettings[] = "/etc/vexoinfo.conf";
const char kDefaults[] = "/etc.defaults/vexoinfo.conf";

// Another process holding the settings lock through the library.
struct SettingsLockHolder : Holder {
	explicit SettingsLockHolder(int hold_ms = -1)
		: Holder(
			  [] {
				  // Drops lock rows and descriptors carried over by the fork, so that the lock
				  // taken next is this process's own kernel lock and not a nested level on an
				  // inherited one.
				  vexo::file_lock_close_all();
				  return VLIBCFileLock(VLIBC_LOCK_VEXOINFO | VLIBC_LOCK_EX_NB, 0);
			  },
			  [] { VLIBCFileUnlock(VLIBC_LOCK_VEXOINFO); }, hold_ms)
	{
	}
};

// Whether another process could take the settings lock now.
bool lock_is_free()
{
	// The child opens the file anew because a flock belongs to the open file description: a hold
	// left by the test process itself then conflicts too. There is no O_CREAT, so a missing lock
	// file counts as not free. The child's exit drops the lock it took.
	return in_child([] {
		       int fd = ::open("/tmp/lock/lock_vexoinfo", O_RDONLY | O_CLOEXEC);
		       return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1;
	       }) == 0;
}

TEST(InfoSetKeyValue, WritesQuotedValuesKeepingTheFile)
{
	testkit::write_file(kSettings, "hostname=\"old\"\n# comment\nb=\"2\"\n", 0640);
	// Owner, group and the 0640 mode differ from what a file newly made by root would normally
	// have, so the checks below show that they are carried over when the file is replaced.
	ASSERT_EQ(::chown(kSettings, 1000, 100), 0);
	EXPECT_EQ(VLIBCINFOSetKeyValue("a", "b c"), 0);
	EXPECT_EQ(VLIBCINFOSetKeyValue("hostname", "new"), 0);
	// A known key is changed where it stands, while a new one goes to the end, even though "a" was
	// set first.
	EXPECT_EQ(testkit::read_file(kSettings), "hostname=\"new\"\n# comment\nb=\"2\"\na=\"b c\"\n");
	struct stat st;
	ASSERT_EQ(::stat(kSettings, &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0640u);
	EXPECT_EQ(st.st_uid, 1000u);
	EXPECT_EQ(st.st_gid, 100u);
	EXPECT_TRUE(lock_is_free());

	std::remove(kSettings);
	EXPECT_EQ(VLIBCINFOSetKeyValue("x", "1"), 0);
	EXPECT_EQ(testkit::read_file(kSettings), "x=\"1\"\n");

	VLIBCErrSet(0);
	EXPECT_EQ(VLIBCINFOSetKeyValue(nullptr, "1"), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(VLIBCINFOSetKeyValue("x", nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

TEST(InfoSetKeyValue, AFailedWriteLeavesTheFileAndFreesTheLock)
{
	testkit::write_file(kSettings, "a=\"1\"\n");
	// New content goes live by a rename, so failing the first one must leave the old file whole.
	testkit::kemu_configure("fail rename 1 EIO\n");
	VLIBCErrSet(0);
	EXPECT_EQ(VLIBCINFOSetKeyValue("a", "2"), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_RENAME);
	testkit::kemu_configure("");
	EXPECT_EQ(testkit::read_file(kSettings), "a=\"1\"\n");
	EXPECT_TRUE(lock_is_free());
	EXPECT_EQ(VLIBCINFOSetKeyValue("a", "two\nb=3"), -1); // one setting is one line
	EXPECT_EQ(testkit::read_file(kSettings), "a=\"1\"\n");
}

TEST(InfoSettings, WaitForTheSettingsLock)
{
	testkit::write_file(kSettings, "a=\"1\"\n");
	// The writers' pauses pass on this process's virtual clock. Two seconds of refusals (the
	// writer tries twenty times a second), as from a holder that lets go after two seconds: the
	// writer waits for the lock and writes. More than a whole second, so that the clock's
	// seconds show it whatever fraction of a second it started at.
	testkit::kemu_configure("sleep virtual\nfail flock 1 EWOULDBLOCK count=40 path=/tmp/lock/lock_vexoinfo\n");
	time_t t0 = ::time(nullptr);
	EXPECT_EQ(VLIBCINFOSetKeyValue("a", "2"), 0);
	// Forty refusals with pauses of 50 ms make about two seconds. Whole-second readings can lose
	// part of that, so the bound is 1.
	EXPECT_GE(::time(nullptr) - t0, 1);
	EXPECT_TRUE(lock_is_free());
	// Replaces the refusal rule but keeps the virtual clock, so the five-second waits below cost
	// no real time.
	testkit::kemu_configure("sleep virtual\n");
	{
		// Held until the end: each writer gives up after its five seconds.
		SettingsLockHolder busy;
		ASSERT_EQ(busy.result(), 0);
		t0 = ::time(nullptr);
		VLIBCErrSet(0);
		EXPECT_EQ(VLIBCINFOSetKeyValue("a", "3"), -1);
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_LOCK);
		EXPECT_GE(::time(nullptr) - t0, 5);
		t0 = ::time(nullptr);
		VLIBCErrSet(0);
		EXPECT_EQ(VLIBCINFORemoveKey("a"), -1);
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_LOCK);
		EXPECT_GE(::time(nullptr) - t0, 5);
	}
	// Still the value from the first write: neither the timed-out set nor the timed-out removal
	// touched the file.
	EXPECT_EQ(testkit::read_file(kSettings), "a=\"2\"\n");
}

TEST(InfoRemoveKey, DropsEveryLineOfTheKey)
{
	testkit::write_file(kSettings, "a=\"1\"\nb=\"2\"\na=\"3\"\n");
	// The result is the number of lines dropped, here the first and third. With no such line it is
	// 0 and the error code tells why, while -1 is kept for failures.
	EXPECT_EQ(VLIBCINFORemoveKey("a"), 2);
	EXPECT_EQ(testkit::read_file(kSettings), "b=\"2\"\n");
	VLIBCErrSet(0);
	EXPECT_EQ(VLIBCINFORemoveKey("a"), 0);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NOT_FOUND);
	EXPECT_TRUE(lock_is_free());
	EXPECT_EQ(VLIBCINFORemoveKey(nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

TEST(SupportGet, IsOneForExactlyYes)
{
	// The match is on the whole value and its case, so "yesno" and "Yes" give 0. Quotes and the
	// blanks around key and value are ignored, which makes " g = yes " count, and a commented line
	// does not.
	testkit::write_file(kDefaults, "a=yes\nb=\"yes\"\nc=yesno\nd=no\ne=Yes\nf=\n g = yes \n#h=yes\n");
	const struct {
		const char *key;
		int want;
	} cases[] = {
		{"a", 1}, {"b", 1}, {"c", 0}, {"d", 0}, {"e", 0}, {"f", 0}, {"g", 1}, {"h", 0}, {"missing", 0}, {nullptr, 0},
	};
	for (auto &k : cases)
		EXPECT_EQ(VLIBCSupportGet(k.key), k.want) << (k.key ? k.key : "NULL");
	std::remove(kDefaults);
	EXPECT_EQ(VLIBCSupportGet("a"), 0);
}

TEST(SupportPredicates, CachedOnesKeepTheirFirstAnswer)
{
	const struct {
		const char *name;
		const char *key;
		int (*fn)();
		bool cached;
	} cases[] = {
		{"plugarium", "plugarium", VLIBCIsPlugarium, true},
		{"uart2", "supportuart2", VLIBCSupportUart2, true},
		{"dual head", "support_dual_head", VLIBCSupportDualHead, false},
	};
	for (auto &k : cases) {
		SCOPED_TRACE(k.name);
		for (const char *first : {"yes", "no"}) {
			const char *then = std::string(first) == "yes" ? "no" : "yes";
			const int want_first = std::string(first) == "yes";
			// The two answers are packed as tens and units. Starting from "yes", a cached
			// predicate gives 11 and an uncached one 10; starting from "no", they give 0 and 1.
			const int want_then = k.cached ? want_first : !want_first;
			// A new process starts with an empty cache.
			EXPECT_EQ(result_in_child([&] {
					  testkit::write_file(kDefaults, std::string(k.key) + "=\"" + first + "\"\n");
					  const int a = k.fn();
					  testkit::write_file(kDefaults, std::string(k.key) + "=\"" + then + "\"\n");
					  return a * 10 + k.fn();
				  }),
				  want_first * 10 + want_then)
				<< first;
		}
	}
	std::remove(kDefaults);
	EXPECT_EQ(result_in_child([] { return VLIBCSupportUart2() * 10 + VLIBCIsPlugarium(); }), 0);
}

TEST(SupportPredicates, RaidAndUbifsAskTheHelperProgramOnce)
{
	// A helper that prints the key's value, unquoted, and records how it was called.
	testkit::fake_programs({{"get_key_value",
				"echo \"$*\" >> /tmp/gkv.args\n"
				"sed -n \"s/^$2=\\\"\\{0,1\\}\\([^\\\"]*\\)\\\"\\{0,1\\}\\$/\\1/p\" \"$1\"\n"}});
	const struct {
		const char *defaults;
		int raid, ubifs;
	} cases[] = {
		{"supportraid=\"yes\"\nsupport_ubifs_volume=\"no\"\n", 1, 0},
		{"supportraid=\"no\"\nsupport_ubifs_volume=\"yes\"\n", 0, 1},
		{"supportraid=\"yesterday\"\nsupport_ubifs_volume=\"yes please\"\n", 1, 1}, // the output begins with yes
		{"other=1\n", 0, 0},
	};
	for (auto &k : cases) {
		SCOPED_TRACE(k.defaults);
		// The helper appends to this file, so each case has to start without the calls of the one
		// before.
		std::remove("/tmp/gkv.args");
		EXPECT_EQ(result_in_child([&] {
				  testkit::write_file(kDefaults, k.defaults);
				  const int first = VLIBCSupportRaid() * 10 + VLIBCSupportUbifsVolume();
				  testkit::write_file(kDefaults, "supportraid=\"no\"\nsupport_ubifs_volume=\"no\"\n");
				  // Both pairs must agree although the file now says no: raid 1 and ubifs 0 give
				  // 10, then 10 * 100 + 10 = 1010, which is 10 * 101.
				  return first * 100 + VLIBCSupportRaid() * 10 + VLIBCSupportUbifsVolume();
			  }),
			  (k.raid * 10 + k.ubifs) * 101);
		// Four predicate calls leave two lines, one helper run for each key.
		EXPECT_EQ(testkit::read_file("/tmp/gkv.args"),
			  "/etc.defaults/vexoinfo.conf supportraid\n/etc.defaults/vexoinfo.conf support_ubifs_volume\n");
	}
}

TEST(SerialSetup, MakesARaw9600BaudLine)
{
	const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
	ASSERT_GE(master, 0);
	ASSERT_EQ(::grantpt(master), 0);
	ASSERT_EQ(::unlockpt(master), 0);
	const int fd = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
	ASSERT_GE(fd, 0);
	struct termios before;
	ASSERT_EQ(::tcgetattr(fd, &before), 0);
	// Starts from the opposite of what is expected, so that the flags checked later don't pass
	// merely because the terminal began that way.
	before.c_cflag |= PARENB | CSTOPB | CRTSCTS;
	before.c_cflag &= ~(CSIZE | CLOCAL);
	before.c_cflag |= CS7;
	before.c_lflag |= ECHO | ICANON | ISIG;
	before.c_iflag |= ICRNL | IXON;
	before.c_oflag |= OPOST | ONLCR;
	::cfsetispeed(&before, B38400);
	::cfsetospeed(&before, B38400);
	ASSERT_EQ(::tcsetattr(fd, TCSANOW, &before), 0);
	// Reads the settings back because tcsetattr succeeds even if only some changes were made; the
	// later comparison needs what the terminal really holds.
	ASSERT_EQ(::tcgetattr(fd, &before), 0);

	EXPECT_EQ(VLIBCSerialSetup(fd), 0);
	struct termios t;
	ASSERT_EQ(::tcgetattr(fd, &t), 0);
	EXPECT_EQ(::cfgetispeed(&t), static_cast<speed_t>(B9600));
	EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B9600));
	EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
	EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
	EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
	EXPECT_EQ(t.c_lflag, 0u);
	// Input and output processing stay as the caller had them; only the control and local flags
	// and the speed are changed.
	EXPECT_EQ(t.c_iflag, before.c_iflag);
	EXPECT_EQ(t.c_oflag, before.c_oflag);
	::close(fd);
	::close(master);

	testkit::write_file("/tmp/plain", "");
	const int plain = ::open("/tmp/plain", O_RDWR);
	EXPECT_EQ(VLIBCSerialSetup(plain), 0); // no terminal: left as it is
	::close(plain);
	VLIBCErrSet(0);
	EXPECT_EQ(VLIBCSerialSetup(-1), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

} // namespace

} // namespace vexo::test::core
