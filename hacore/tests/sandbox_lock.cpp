// The cluster lock files under "/tmp/ha/".
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "cluster.hpp"

namespace vexo::test::hacore {

namespace {

// Types 10 and -1 lie just outside the accepted range, and 9, found at the end, is its upper edge.
// Two of the three calls per type log the error.
TEST(HaFileLock, UnknownTypesAreRefused)
{
	Cluster c;
	for (const char *type : {"10", "-1"}) {
		EXPECT_EQ(c.rc({"lock", type, "5"}), -1);
		EXPECT_EQ(c.rc({"unlock", type}), -1);
		EXPECT_EQ(c.rc({"find", type}), -1);
		EXPECT_EQ(c.logged("ha_file_lock", std::string("Error file lock type : ") + type), 2);
	}
	// The timeout of 5 was never used: a bad type is refused before the retry loop.
	EXPECT_EQ(c.sleeps(1), 0);
	EXPECT_EQ(c.rc({"find", "9"}), 9);
}

TEST(HaFileLock, TakesTheLockInARootDirectoryAndReleasesIt)
{
	Cluster c;
	auto r = c.call({"lock", "3", "5"});
	EXPECT_EQ(r["rc"], "0");
	EXPECT_EQ(r["held"], "1");
	struct stat st;
	ASSERT_EQ(::stat(c.sb.host("/tmp/ha").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0755u);
	EXPECT_TRUE(c.sb.exists("/tmp/ha/.ha.touch.db.lock"));
	// A lock this process does not hold.
	EXPECT_EQ(c.rc({"unlock", "3"}), -1);
}

TEST(HaFileLock, ASecondTakeInTheSameProcessFailsAndKeepsTheLock)
{
	Cluster c;
	// The second take returns -1 at once, yet the first stays held, and the unlock result of 0
	// proves it.
	auto r = c.call({"lock", "8", "0", "again"});
	EXPECT_EQ(r["rc"], "-1");
	EXPECT_EQ(r["held"], "1");
	EXPECT_EQ(r["unlock"], "0");
}

TEST(HaFileLock, HeldElsewhereItTriesTimeoutPlusOneTimesAndClearsTheRow)
{
	Cluster c;
	c.sb.dir("/tmp/ha");
	// flock holds the file's lock for as long as the called program runs, so every try fails.
	// Timeout 10 gives tries 0 to 10, hence 11 sleeps.
	auto r = c.sb.run({"flock", "-x", "/tmp/ha/.ha.crm_operation.lock", HACORE_CALL, "lock", "8", "10"});
	EXPECT_NE(r.out.find("rc=-1\nheld=0\n"), std::string::npos) << r.out << r.err;
	EXPECT_EQ(c.sleeps(1), 11);
}

TEST(HaFileLock, NeverCreatesThroughALinkOrInAForeignDirectory)
{
	{
		Cluster c;
		c.sb.dir("/etc/target");
		c.sb.symlink("/etc/target", "/tmp/ha");
		EXPECT_EQ(c.rc({"lock", "0", "0"}), -1);
		EXPECT_FALSE(c.sb.exists("/etc/target/.ha.space.lock"));
	}
	{
		Cluster c;
		// Here the directory is real but belongs to uid 1000 and is writable by others, so its
		// owner could swap the lock file.
		c.sb.dir("/tmp/ha", 0777, 1000, 1000);
		EXPECT_EQ(c.rc({"lock", "0", "0"}), -1);
		EXPECT_FALSE(c.sb.exists("/tmp/ha/.ha.space.lock"));
	}
	{
		Cluster c;
		c.sb.file("/etc/shadow", "root:x:\n", 0600);
		c.sb.dir("/tmp/ha");
		// Now the directory is fine and the lock file itself is the link; the target must keep its
		// content.
		c.sb.symlink("/etc/shadow", "/tmp/ha/.ha.space.lock");
		EXPECT_EQ(c.rc({"lock", "0", "0"}), -1);
		EXPECT_EQ(c.sb.read("/etc/shadow"), "root:x:\n");
	}
}

} // namespace

} // namespace vexo::test::hacore
