// Pauses on the kernel emulation's virtual clock, inside a sandbox.
#include <gtest/gtest.h>

#include <ctime>
#include <stdexcept>
#include <string>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "testkit/kemu.hpp"
#include "testkit/tempdir.hpp"

namespace vexo::test::kit {

namespace {

// The LL constant makes the product long long, even where tv_sec has only 32 bits.
long long mono_ns()
{
	struct timespec ts;
	::clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// The path is absolute because the test itself runs inside the sandbox.
std::vector<std::string> trace()
{
	return testkit::read_lines("/.testkit/kemu.trace");
}

TEST(KemuSleep, VirtualPausesMoveTheClocksOnAtOnce)
{
	// The old trace is removed after configuring, so that the five lines counted below are this
	// test's own.
	testkit::kemu_configure("sleep virtual\ntrace sleep\n");
	::unlink("/.testkit/kemu.trace");
	const time_t wall = ::time(nullptr);
	const long long mono = mono_ns();
	struct timeval tv0;
	::gettimeofday(&tv0, nullptr);

	EXPECT_EQ(::sleep(100), 0u);
	EXPECT_EQ(::usleep(1500000), 0);
	// The 9s in rem are there to be overwritten: a zero afterwards proves that the call set it.
	struct timespec req = {2, 250000000}, rem = {9, 9};
	EXPECT_EQ(::nanosleep(&req, &rem), 0);
	EXPECT_EQ(rem.tv_sec, 0);
	EXPECT_EQ(::clock_nanosleep(CLOCK_MONOTONIC, 0, &req, nullptr), 0);
	// An absolute wake-up time ten seconds ahead is a pause of ten seconds.
	struct timespec at;
	::clock_gettime(CLOCK_REALTIME, &at);
	at.tv_sec += 10;
	EXPECT_EQ(::clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &at, nullptr), 0);

	// 100 + 1.5 + 2 * 2.25 + 10 seconds.
	const long long asked = 100 * 1000000000LL + 1500000000LL + 2 * 2250000000LL + 10 * 1000000000LL; // 116 s
	const long long moved = mono_ns() - mono;
	EXPECT_GE(moved, asked - 1000000LL);
	EXPECT_LT(moved, asked + 5 * 1000000000LL) << "no real waiting, and nothing counted twice";
	EXPECT_GE(::time(nullptr) - wall, 116);
	struct timeval tv1;
	::gettimeofday(&tv1, nullptr);
	EXPECT_GE(tv1.tv_sec - tv0.tv_sec, 116);
	// The coarse clock, which file times come from, stays real.
	struct timespec coarse;
	::clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
	// Had this clock moved with the pauses, it would be at least 116 seconds ahead.
	EXPECT_LT(coarse.tv_sec - wall, 60);

	const auto t = trace();
	ASSERT_EQ(t.size(), 5u);
	EXPECT_EQ(t[0], "sleep 100");
	EXPECT_EQ(t[1], "sleep usleep 1500000");
	EXPECT_EQ(t[2], "sleep nanosleep 2.250000000");
	// The number after the name is the clock's id: 1 is CLOCK_MONOTONIC, 0 CLOCK_REALTIME.
	EXPECT_EQ(t[3], "sleep clock_nanosleep 1 2.250000000");
	// The absolute pause is traced as the time still left, which may be just under ten seconds
	// because the clock ran on after it was read.
	EXPECT_EQ(t[4].rfind("sleep clock_nanosleep 0 9.", 0) == 0 || t[4].rfind("sleep clock_nanosleep 0 10.", 0) == 0, true) << t[4];
	// An empty configuration drops the rules, which would otherwise still hold for a later test in
	// this process.
	testkit::kemu_configure("");
}

TEST(KemuSleep, SkipReturnsAtOnceAndLeavesTheClockAlone)
{
	testkit::kemu_configure("sleep skip\ntrace sleep\n");
	::unlink("/.testkit/kemu.trace");
	const time_t wall = ::time(nullptr);
	EXPECT_EQ(::sleep(3600), 0u);
	// Unlike a virtual pause, a skipped one must not add its 3600 seconds to the clock.
	EXPECT_LT(::time(nullptr) - wall, 60);
	EXPECT_EQ(trace(), std::vector<std::string>{"sleep 3600"});
	testkit::kemu_configure("");
}

TEST(KemuSleep, AClockTickPassesAtEveryReading)
{
	// The tick is in microseconds, so each reading moves the clock on by two seconds.
	testkit::kemu_configure("clock tick 2000000\n");
	// Declarators are evaluated from left to right, so a is the earlier reading.
	const long long a = mono_ns(), b = mono_ns();
	EXPECT_GE(b - a, 2000000000LL);
	const time_t t0 = ::time(nullptr), t1 = ::time(nullptr);
	EXPECT_GE(t1 - t0, 2);
	// An unknown word, a negative tick and a missing one are each refused.
	for (const char *bad : {"clock tock 1\n", "clock tick -1\n", "clock tick\n"})
		EXPECT_THROW(testkit::kemu_check(bad), std::invalid_argument) << bad;
	testkit::kemu_configure("");
}

} // namespace

} // namespace vexo::test::kit
