// The steps a sweep cuts at: every one when asked for, else a fixed sample that keeps the steps
// that matter most.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

#include "testkit/sweep.hpp"
#include "testkit/tempdir.hpp"

namespace vexo::test::kit {

namespace {

std::vector<testkit::SweepStep> steps()
{
	std::vector<testkit::SweepStep> out;
	auto add = [&](const char *kind, const std::string &what) {
		out.push_back({static_cast<int>(out.size()) + 1, kind, what});
	};
	add("mkdir", "/a");                 // 1: first and last mkdir
	for (int i = 0; i < 10; i++)        // 2..11: opens, the first and the last kept
		add("open", "/a/" + std::to_string(i));
	add("MEMERASE", "/dev/mtd1");       // 12: first and last erase
	add("write", "/dev/mtd1");          // 13: first write
	add("write", "/dev/mtd1");          // 14
	add("write", "/dev/mtd2");          // 15
	add("FISENTRY", "/dev/mtd5");       // 16: kept by the test's rule
	add("rename", "/a/t /a/f");         // 17: a rename commits
	add("open", "/a/x");                // 18
	add("write", "/dev/mtd1");          // 19: last write
	add("unlink", "/a/t");              // 20
	return out;
}

TEST(Sweep, SamplesTheStepsThatMatterAndAStrideOfTheRest)
{
	::unsetenv("VEXO_TEST_FULL");
	auto fis = [](const testkit::SweepStep &s) { return s.kind == "FISENTRY"; };
	const auto p = testkit::sweep_points(steps(), fis, 5);
	EXPECT_TRUE(p.sampled);
	// The stride takes the 1st, 6th, 11th and 16th step; the ends of each kind, the rename and
	// the directory entry the rest.
	EXPECT_EQ(p.numbers, (std::vector<int>{1, 2, 6, 11, 12, 13, 16, 17, 18, 19, 20}));
	EXPECT_EQ(p.describe(), "sampled: 11 of 20 kill points; scripts/test.sh --full kills at every one");
	// Shards split the sample between them, none twice.
	EXPECT_EQ(p.shard(0, 5), (std::vector<int>{1, 13, 20}));
	EXPECT_EQ(p.shard(4, 5), (std::vector<int>{12, 19}));

	::setenv("VEXO_TEST_FULL", "1", 1);
	const auto all = testkit::sweep_points(steps(), fis, 5);
	::unsetenv("VEXO_TEST_FULL");
	EXPECT_FALSE(all.sampled);
	EXPECT_EQ(all.numbers.size(), 20u);
	EXPECT_EQ(all.describe(), "all 20 kill points");
}

TEST(Sweep, ReadsTheStepsOfTheTrace)
{
	const auto s = testkit::traced_steps({"open /etc/x", "step 1 open /tmp/a b", "step 2 FISENTRY /dev/mtd5", "ioctl x"});
	ASSERT_EQ(s.size(), 2u);
	EXPECT_EQ(s[0].number, 1);
	EXPECT_EQ(s[0].kind, "open");
	EXPECT_EQ(s[0].what, "/tmp/a b");
	EXPECT_EQ(s[1].kind, "FISENTRY");
	EXPECT_EQ(s[1].what, "/dev/mtd5");
}

// One reference for all the cases of a sweep: made by the first, handed to the others, made again
// when a program it runs is rebuilt or when the run it made failed.
TEST(Sweep, SharesOneReferenceRunUntilAProgramChanges)
{
	testkit::TempDir tmp;
	const std::string program = tmp / "program";
	testkit::write_file(program, "build 1");
	// Unique to this process: the kept references live in the scratch tree, shared by every test.
	const std::string name = "sweep_test." + std::to_string(::getpid());
	int made = 0;
	bool good = true;
	auto make = [&](testkit::SweepRecord &r) {
		made++;
		r["run"] = std::to_string(made);
		r["bytes"] = std::string("a\nb\0c", 5);
		return good;
	};
	auto ref = [&] { return testkit::shared_reference(name, {program}, make); };

	EXPECT_EQ(ref(), (testkit::SweepRecord{{"run", "1"}, {"bytes", std::string("a\nb\0c", 5)}}));
	EXPECT_EQ(ref().at("run"), "1");
	EXPECT_EQ(made, 1);

	// A rebuild: written anew under the same name.
	testkit::write_file(program + ".new", "build 2");
	std::filesystem::rename(program + ".new", program);
	good = false;
	EXPECT_EQ(ref().at("run"), "2");
	good = true;
	EXPECT_EQ(ref().at("run"), "3"); // the failed run was not kept
	EXPECT_EQ(ref().at("run"), "3");
	EXPECT_EQ(made, 3);

	std::filesystem::remove(testkit::scratch_base() + "/sweeps/" + name);
	std::filesystem::remove(testkit::scratch_base() + "/sweeps/" + name + ".lock");
}

} // namespace

} // namespace vexo::test::kit
