// Running a program directly and keeping its output (the shared helper).
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "child_process.hpp"
#include "vexo/run.hpp"

namespace vexo::test::core {

namespace {

int sh(const char *script, std::string &out, size_t max = 4096)
{
	const char *const argv[] = {"sh", "-c", script, nullptr};
	return vexo::run_capture("/bin/sh", argv, out, max);
}

TEST(RunCapture, OutputStatusAndLimit)
{
	std::string out;
	EXPECT_EQ(sh("printf 'one\\ntwo'; echo noise >&2; read x; exit 3", out), 3);
	EXPECT_EQ(out, "one\ntwo"); // standard error and input on /dev/null
	// Output beyond the limit is read and dropped: the program finishes.
	EXPECT_EQ(sh("head -c 1000000 /dev/zero", out, 10), 0);
	EXPECT_EQ(out, std::string(10, '\0'));
	EXPECT_EQ(sh("kill -9 $$", out), -1);
	const char *const argv[] = {"none", nullptr};
	// A program that cannot be executed exits with 255.
	EXPECT_EQ(vexo::run_capture("/nonexistent/program", argv, out, 10), 255);
	EXPECT_EQ(out, "");
}

TEST(RunCapture, CallerWithoutStandardStreams)
{
	EXPECT_EQ(core::in_child([] {
			  ::close(0);
			  ::close(1);
			  ::close(2);
			  std::string out;
			  return sh("echo hi", out) == 0 && out == "hi\n" ? 0 : 1;
		  }),
		  0);
}

} // namespace

} // namespace vexo::test::core
