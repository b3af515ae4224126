// Scheduled power-on: the records sent to the hardware control device (emulated, its requests
// traced byte for byte) and the bytes sent on the second serial port (a pseudo-terminal).
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <tuple>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testkit/log_lines.hpp"
#include "testkit/kemu.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexosdk/power.h"

namespace vexo::test::sdk {

namespace {

// Little-endian hex of a 32-bit value, as the device's records hold it.
std::string le32(uint32_t v)
{
	char b[9];
	// The lowest byte comes first: 0x5205 becomes "05520000".
	std::snprintf(b, sizeof b, "%02x%02x%02x%02x", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24);
	return b;
}

std::string hex(const std::string &bytes)
{
	std::string s;
	char b[3];
	// Read as unsigned char because a plain char may be signed, and 0xFF would then widen to a
	// negative int and print as "ffffffff", cut short by the buffer.
	for (unsigned char c : bytes) {
		std::snprintf(b, sizeof b, "%02x", c);
		s += b;
	}
	return s;
}

// The hex of a 308-byte schedule record.
std::string schedule_hex(uint32_t count, uint32_t enabled, const std::vector<std::array<uint8_t, 3>> &entries)
{
	// Room for 100 entries of three bytes, which with the two 4-byte heads makes 308. Entries not
	// given stay zero, so anything sent beyond the count makes the comparison fail.
	std::string bytes(300, '\0');
	for (size_t i = 0; i < entries.size(); i++)
		for (size_t j = 0; j < 3; j++)
			bytes[3 * i + j] = static_cast<char>(entries[i][j]);
	return le32(count) + le32(enabled) + hex(bytes);
}

// The hex of a 136-byte command record.
std::string command_hex(uint32_t command, const std::string &data = "")
{
	// 128 bytes of data after two 4-byte heads make 136. The data may be at most 128 bytes long,
	// or replace would lengthen the record.
	std::string bytes(128, '\0');
	bytes.replace(0, data.size(), data);
	return le32(command) + le32(static_cast<uint32_t>(data.size())) + hex(bytes);
}

// The requests the emulated device received, one "0x<request> <hex>" each.
std::vector<std::string> requests()
{
	// The trace is deleted once read, so a call returns only what the device received since the
	// call before. No trace at all means no requests.
	std::vector<std::string> out;
	if (!testkit::exists("/.testkit/kemu.trace"))
		return out;
	const std::string text = testkit::read_file("/.testkit/kemu.trace");
	const std::string head = "ioctl /dev/vexobios ";
	for (size_t pos = 0; pos < text.size();) {
		size_t eol = text.find('\n', pos);
		std::string line = text.substr(pos, eol - pos);
		// A last line without a newline is still taken: substr stops at the end of the text, and
		// pos is moved there to end the loop.
		pos = eol == std::string::npos ? text.size() : eol + 1;
		if (line.rfind(head, 0) == 0)
			out.push_back(line.substr(head.size()));
	}
	::unlink("/.testkit/kemu.trace");
	return out;
}

// Gives each test an emulated device with its requests traced, and no trace left over from the
// test before.
class PowerOn : public ::testing::Test {
protected:
	void SetUp() override
	{
		testkit::write_file("/dev/vexobios", "");
		testkit::kemu_configure("bios /dev/vexobios\ntrace ioctl\n");
		::unlink("/.testkit/kemu.trace");
	}
	void TearDown() override { testkit::kemu_configure(""); }

	// A schedule of one entry.
	static VEXO_AUTO_POWER_ON schedule(int enabled, VEXO_AUTO_POWER_ON_ENTRY e)
	{
		VEXO_AUTO_POWER_ON s;
		// Clears the unused entries and any padding too, so that the bytes sent can be foretold.
		std::memset(&s, 0, sizeof s);
		s.count = 1;
		s.enabled = enabled;
		s.entries[0] = e;
		return s;
	}

	// tzset makes the C library read TZ again. The zone outlasts the test, so a test whose result
	// rests on local time must set its own.
	static void zone(const char *tz)
	{
		::setenv("TZ", tz, 1);
		::tzset();
	}
};

TEST_F(PowerOn, LocalTimesGoToTheDeviceInUtc)
{
	// A TZ text counts hours west of UTC, so "CST-8" is UTC+8. Bit 0 of the weekdays is Sunday.
	// Monday 07:30 less 8 hours falls on the day before, so 0x02 becomes 0x01; Sunday wraps round
	// to Saturday, which turns 0x0B (Sunday, Monday, Wednesday) into 0x45 (Saturday, Sunday,
	// Tuesday).
	const struct {
		const char *tz;
		VEXO_AUTO_POWER_ON_ENTRY local;
		std::array<uint8_t, 3> utc; // minute, hour, weekdays
	} kCases[] = {
		{"CST-8", {30, 7, 0x02}, {30, 23, 0x01}},                 // Monday 07:30 at UTC+8: Sunday 23:30
		{"EST5", {0, 22, 0x40}, {0, 3, 0x01}},                    // Saturday 22:00 at UTC-5: Sunday 03:00
		{"IST-5:30", {15, 0, 0x01}, {45, 18, 0x40}},              // Sunday 00:15 at UTC+5:30: Saturday 18:45
		{"<+0545>-5:45", {10, 0, 0x02}, {25, 18, 0x01}},          // Monday 00:10 at UTC+5:45
		{"NST3:30", {45, 22, 0x40}, {15, 2, 0x01}},               // Saturday 22:45 at UTC-3:30
		{"CST-8", {30, 7, 0x0B}, {30, 23, 0x45}},                 // every bit moves: Sun+Mon+Wed
		{"CST-8", {0, 12, 0x7F}, {0, 4, 0x7F}},                   // same day
		{"UTC0", {59, 23, 0x40}, {59, 23, 0x40}},
		{"EST5EDT,J1/0,J365/25", {0, 22, 0x20}, {0, 2, 0x40}},    // daylight saving all year: UTC-4
	};
	for (auto &c : kCases) {
		SCOPED_TRACE(c.tz);
		zone(c.tz);
		VEXO_AUTO_POWER_ON s = schedule(1, c.local);
		s.entries[1] = {1, 2, 3}; // past the count: not sent
		ASSERT_EQ(VEXOExternalAutoPowerOnHwSet(&s), 0);
		auto got = requests();
		// The schedule has to come first and the command after it.
		ASSERT_EQ(got.size(), 2u);
		EXPECT_EQ(got[0], "0xc1344b13 " + schedule_hex(1, 1, {c.utc}));
		EXPECT_EQ(got[1], "0xc0884b01 " + command_hex(VEXO_UART_AUTO_POWER_ON));
	}
}

TEST_F(PowerOn, DisabledScheduleGoesUnchangedAndTheControllerHearsOff)
{
	// A zone in which conversion would show: Monday 07:30 would become Sunday 23:30, but a
	// disabled schedule must keep its local time.
	zone("CST-8");
	VEXO_AUTO_POWER_ON s = schedule(0, {30, 7, 0x02});
	ASSERT_EQ(VEXOExternalAutoPowerOnHwSet(&s), 0);
	auto got = requests();
	ASSERT_EQ(got.size(), 2u);
	EXPECT_EQ(got[0], "0xc1344b13 " + schedule_hex(1, 0, {{30, 7, 0x02}}));
	EXPECT_EQ(got[1], "0xc0884b01 " + command_hex(VEXO_UART_AUTO_POWER_ON_OFF));
}

TEST_F(PowerOn, FailuresSendNothingFurther)
{
	VEXO_AUTO_POWER_ON s = schedule(1, {0, 0, 0x01});
	EXPECT_EQ(VEXOExternalAutoPowerOnHwSet(nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	// One more than the 100 entries a record can hold. Hour 24 and minute 60 below are likewise
	// the first values out of range.
	s.count = 101;
	EXPECT_EQ(VEXOExternalAutoPowerOnHwSet(&s), -1);
	s.count = 1;
	s.entries[0] = {0, 24, 0x01};
	EXPECT_EQ(VEXOExternalAutoPowerOnHwSet(&s), -1);
	s.entries[0] = {60, 0, 0x01};
	EXPECT_EQ(VEXOExternalAutoPowerOnHwSet(&s), -1);
	// Covers all four refused calls: each was turned down before anything reached the device.
	EXPECT_TRUE(requests().empty());

	s.entries[0] = {0, 0, 0x01};
	testkit::kemu_configure("bios /dev/vexobios\ntrace ioctl\nfail ioctl 1 EIO path=/dev/vexobios:0xc1344b13\n");
	EXPECT_EQ(VEXOExternalAutoPowerOnHwSet(&s), -1);
	auto got = requests();
	ASSERT_EQ(got.size(), 1u) << "no command after a failed schedule";
	EXPECT_EQ(got[0].substr(0, 11), "0xc1344b13 ");
	// The trace marks a failed request with "!" and its error number; EIO is 5.
	EXPECT_NE(got[0].find(" !5"), std::string::npos);

	::unlink("/dev/vexobios");
	EXPECT_EQ(VEXOBiosOpen(), -1);
	EXPECT_EQ(VEXOExternalAutoPowerOnHwSet(&s), -1);
	EXPECT_EQ(VEXOUart2Write(VEXO_UART_AUTO_POWER_ON, 0, nullptr), -1);
}

TEST_F(PowerOn, CommandRecordsThroughTheDevice)
{
	EXPECT_EQ(VEXOUart2Write(0x5205, 3, "abc"), 0);
	const std::string long_data(200, 'd');
	// Data is cut to 127 bytes, and the length in the record is the cut one, so the 128-byte field
	// still ends in a zero.
	EXPECT_EQ(VEXOUart2Write(0x1234, 200, long_data.c_str()), 0);
	EXPECT_EQ(VEXOUart2Write(0x5700, -1, nullptr), 0); // nothing to do
	// Null data is an error only when the length is positive; with -1 the call succeeds and sends
	// nothing.
	EXPECT_EQ(VEXOUart2Write(0x5700, 1, nullptr), -1);
	auto got = requests();
	ASSERT_EQ(got.size(), 2u);
	EXPECT_EQ(got[0], "0xc0884b01 " + command_hex(0x5205, "abc"));
	EXPECT_EQ(got[1], "0xc0884b01 " + command_hex(0x1234, std::string(127, 'd')));
}

// A pseudo-terminal standing in for the second serial port.
class Uart2 : public PowerOn {
protected:
	void SetUp() override
	{
		PowerOn::SetUp();
		// This setting moves the commands from the device to the serial line.
		testkit::write_file("/etc.defaults/vexoinfo.conf", "supportuart2=\"yes\"\n");
		master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
		ASSERT_GE(master_, 0);
		ASSERT_EQ(::grantpt(master_), 0);
		ASSERT_EQ(::unlockpt(master_), 0);
		// The link puts the terminal's other end at the port's path. It has to be unlocked before
		// the code under test can open it.
		ASSERT_EQ(::symlink(::ptsname(master_), VEXO_UART2_DEVICE), 0);
	}
	void TearDown() override
	{
		::close(master_);
		PowerOn::TearDown();
	}

	// What the microcontroller received so far.
	std::string received()
	{
		std::string out;
		char buf[64];
		struct pollfd p = {master_, POLLIN, 0};
		// Reads on until the line has been silent for 200 ms, so "LA1" is taken whole even if it
		// arrives in pieces. A hang-up without data ends the loop as well.
		while (::poll(&p, 1, 200) > 0 && (p.revents & POLLIN)) {
			ssize_t n = ::read(master_, buf, sizeof buf);
			if (n <= 0)
				break;
			out.append(buf, static_cast<size_t>(n));
		}
		return out;
	}

	int master_ = -1;
};

TEST_F(Uart2, CommandsAreSentAsTheirBytes)
{
	const struct {
		int code;
		// A std::string and not a C string, because code 0x1234 sends a single zero byte, which
		// must differ from sending nothing.
		std::string bytes;
	} kCases[] = {{0x4002, "4"}, {0x4003, "5"}, {0x5100, "B"}, {0x5101, "@"}, {0x5102, "A"}, {0x5200, "8"},
		      {0x5201, ":"}, {0x5202, ";"}, {0x5203, "7"}, {0x5204, "9"}, {0x5205, "LA1"}, {0x5206, "LA2"},
		      {0x5207, "LA3"}, {0x5400, "1"}, {0x5500, "q"}, {0x5600, "p"}, {0x5700, "s"}, {0x5701, "r"},
		      {0x5800, "u"}, {0x5801, "t"},
		      // codes outside the table by their high byte
		      {0x0812, "8"}, {0x1000, "8"}, {0x09AB, ";"}, {0x1101, ";"}, {0x1234, std::string(1, '\0')}};
	for (auto &c : kCases) {
		EXPECT_EQ(VEXOUart2Write(c.code, 0, nullptr), 0) << std::hex << c.code;
		EXPECT_EQ(received(), c.bytes) << std::hex << c.code;
	}
	EXPECT_TRUE(requests().empty()) << "nothing went through the device";
}

TEST_F(Uart2, TwoCommandsWaitBeforeTheyAreSent)
{
	for (auto [code, bytes, ms] : {std::tuple{0x5301, "3", 1200}, std::tuple{0x5302, "2", 600}}) {
		const auto start = std::chrono::steady_clock::now();
		EXPECT_EQ(VEXOUart2Write(code, 0, nullptr), 0);
		// Allows 50 ms of slack, so the waits must last at least 1150 and 550 ms. There is no
		// upper bound, so a slow machine does not fail the test.
		EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms - 50));
		EXPECT_EQ(received(), bytes);
	}
}

TEST_F(Uart2, ScheduleOnTheDeviceAndTheStateOnTheLine)
{
	zone("UTC0");
	VEXO_AUTO_POWER_ON s = schedule(1, {5, 6, 0x7F});
	ASSERT_EQ(VEXOExternalAutoPowerOnHwSet(&s), 0);
	// The schedule still goes through the device, but no command record follows it; the state goes
	// out on the line as "s", or as "r" once disabled.
	EXPECT_EQ(requests(), std::vector<std::string>{"0xc1344b13 " + schedule_hex(1, 1, {{5, 6, 0x7F}})});
	EXPECT_EQ(received(), "s");
	s.enabled = 0;
	ASSERT_EQ(VEXOExternalAutoPowerOnHwSet(&s), 0);
	EXPECT_EQ(received(), "r");
}

TEST_F(Uart2, MissingPortIsLogged)
{
	::unlink(VEXO_UART2_DEVICE);
	testkit::SyslogCapture log("/dev/log");
	// With the link gone the open fails with error 2 (ENOENT), and the call must both return -1
	// and log the reason.
	EXPECT_EQ(VEXOUart2Write(0x5700, 0, nullptr), -1);
	bool found = false;
	for (auto &m : log.messages())
		found |= m == "open uart2 error, error=(2)No such file or directory";
	EXPECT_TRUE(found);
}

} // namespace

} // namespace vexo::test::sdk
