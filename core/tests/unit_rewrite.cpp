/*
 * Checks that replacing a file through a temporary beside it is all or nothing. A test begins with
 * the target path, writes text and commits with owner, group and mode; the target keeps its old
 * content until then. The tests list the directory as well as reading the target, so a leftover
 * temporary shows up as an extra name.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testkit/tempdir.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/error.h"

namespace vexo::test::core {

namespace {

// Names come in readdir order and a directory that cannot be opened gives an empty list, so
// compare whole lists only where one name is expected.
std::vector<std::string> names_in(const std::string &dir)
{
	std::vector<std::string> out;
	if (DIR *d = ::opendir(dir.c_str())) {
		while (dirent *e = ::readdir(d))
			if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
				out.push_back(e->d_name);
		::closedir(d);
	}
	return out;
}

TEST(Rewrite, ReplacesTheTargetWithOwnerAndModeGiven)
{
	testkit::TempDir dir;
	const std::string path = dir / "f";
	testkit::write_file(path, "old\n");
	{
		vexo::Rewrite rw;
		ASSERT_TRUE(rw.begin(path.c_str()));
		const std::string temp = rw.temp_path();
		EXPECT_EQ(temp.substr(0, path.size() + 1), path + ".");
		// The temporary's name is the target's plus a dot and six more characters.
		EXPECT_EQ(temp.size(), path.size() + 7);
		ASSERT_TRUE(rw.write("a=1"));
		ASSERT_TRUE(rw.end_line());
		ASSERT_TRUE(rw.end_line()); // already ended: nothing more
		ASSERT_TRUE(rw.print("%s=%d\n", "b", 2));
		EXPECT_EQ(testkit::read_file(path), "old\n"); // nothing visible before the commit
		// The file type bits 0100000 may stay in the mode, as in one taken from stat; 02640
		// remains. Giving the file to another user needs root.
		ASSERT_TRUE(rw.commit(1234, 5678, 0102640));
	}
	EXPECT_EQ(testkit::read_file(path), "a=1\nb=2\n");
	struct stat st {};
	ASSERT_EQ(::stat(path.c_str(), &st), 0);
	EXPECT_EQ(st.st_uid, 1234u);
	EXPECT_EQ(st.st_gid, 5678u);
	EXPECT_EQ(st.st_mode & 07777, 02640u);
	EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"f"});
}

TEST(Rewrite, WithoutCommitTheTemporaryGoesAndTheTargetStays)
{
	testkit::TempDir dir;
	const std::string path = dir / "f";
	testkit::write_file(path, "old\n");
	{
		vexo::Rewrite rw;
		ASSERT_TRUE(rw.begin(path.c_str()));
		ASSERT_TRUE(rw.write(std::string(200000, 'x'))); // large enough to reach the kernel
		EXPECT_EQ(names_in(dir.path()).size(), 2u);
	}
	EXPECT_EQ(testkit::read_file(path), "old\n");
	EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"f"});
}

TEST(Rewrite, TheFirstFailureSticksAndNothingIsLeftBehind)
{
	testkit::TempDir dir;
	vexo::Rewrite rw;
	EXPECT_FALSE(rw.begin((dir / "missing/f").c_str()));
	EXPECT_EQ(rw.error(), VLIBC_ERR_OPEN);
	EXPECT_FALSE(rw.write("x"));
	EXPECT_FALSE(rw.commit(0, 0, 0644));
	EXPECT_EQ(rw.error(), VLIBC_ERR_OPEN);
	// This path has 4091 characters; the seven of the temporary's suffix make 4098, above the
	// Linux limit of 4096.
	const std::string too_long = dir.path() + "/" + std::string(4090 - dir.path().size(), 'n');
	EXPECT_FALSE(rw.begin(too_long.c_str()));
	EXPECT_EQ(rw.error(), VLIBC_ERR_OPEN);

	// The target is a directory that cannot be replaced by a file.
	::mkdir((dir / "d").c_str(), 0755);
	testkit::write_file(dir / "d/keep", "");
	ASSERT_TRUE(rw.begin((dir / "d").c_str()));
	ASSERT_TRUE(rw.write("x\n"));
	// A new begin clears the error kept from the failed ones.
	EXPECT_EQ(rw.error(), 0);
	EXPECT_FALSE(rw.commit(0, 0, 0644));
	EXPECT_EQ(rw.error(), VLIBC_ERR_RENAME);
	// The object is still alive here, so the failed commit itself removed the temporary.
	auto names = names_in(dir.path());
	EXPECT_EQ(names, std::vector<std::string>{"d"});
}

TEST(Rewrite, DirectorySyncOptionCommitsToo)
{
	testkit::TempDir dir;
	const std::string path = dir / "db";
	vexo::Rewrite rw(vexo::Rewrite::kSyncDir);
	ASSERT_TRUE(rw.begin(path.c_str()));
	ASSERT_TRUE(rw.write("new"));
	ASSERT_TRUE(rw.commit(::geteuid(), ::getegid(), 0600));
	EXPECT_EQ(testkit::read_file(path), "new");
}

} // namespace

} // namespace vexo::test::core
