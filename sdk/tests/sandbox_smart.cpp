// SMART and identity commands over the three transports, and the firmware revision and serial
// number read from identify data, on disks of the kernel emulation (requests traced byte for
// byte) in an appliance root.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "disk_fixture.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/error.h"
#include "vexosdk/disk.h"

namespace vexo::test::sdk {

namespace {

using strings = std::vector<std::string>;

// Identify data with an ATA string (two characters a word, the first in the high byte) for the
// serial number (words 10 to 19) and the firmware revision (words 23 to 26).
std::string identify(const std::string &serial, const std::string &firmware, bool packet = false)
{
	// The buffer starts as zeros, so a text shorter than its field is followed by NUL bytes:
	// "1.02" fills four of the eight firmware bytes.
	std::string id(SMART_DATA_SIZE, '\0');
	auto put = [&id](size_t at, const std::string &text) {
		// Each pair is stored swapped, as ATA strings are: the "WD" of kSerial sits at text
		// positions 2 and 3 and lands as 'D' at byte 22 and 'W' at byte 23. The bound i + 1 drops
		// the last character of a text of odd length, so callers pass even lengths.
		for (size_t i = 0; i + 1 < text.size(); i += 2) {
			id[at + i] = text[i + 1];
			id[at + i + 1] = text[i];
		}
	};
	// Words are two bytes, so word 10 starts at byte 20 and word 23 at byte 46. A serial longer
	// than 20 characters would run past its field.
	put(20, serial);
	put(46, firmware);
	if (packet)
		id[1] = '\x85'; // word 0: a packet device
	return id;
}

// Seals identify data with the integrity word: signature 0xA5 and the byte that makes the sum 0.
std::string sealed(std::string id, int sumOffset = 0)
{
	// The signature goes in before the sum is taken, because byte 510 is one of the bytes summed.
	id[510] = '\xa5';
	unsigned sum = 0;
	for (size_t i = 0; i < 511; i++)
		sum += static_cast<unsigned char>(id[i]);
	// The outer modulo turns 256 into 0 when the sum is already a multiple of 256. With a sum of
	// 933, 933 % 256 is 165, the byte becomes 91 and the total is 1024. A sumOffset of 1 leaves a
	// remainder of 1, which makes signed data fail the check.
	id[511] = static_cast<char>((256 - sum % 256 + sumOffset) % 256);
	return id;
}

// The serial fills its 20 bytes with two blanks on each side, so a reader that does not trim both
// ends fails the comparisons below. The firmware text fills its 8 bytes exactly.
const std::string kSerial = "  WD-WX41A12345678  ", kFirmware = "82.00A82";

class Smart : public ::testing::Test {
protected:
	// sda on an AHCI host (ATA), sdb on the SoC's Marvell host, sdc on USB (SAT).
	void SetUp() override
	{
		sdk::platform();
		// The three disks differ only in the driver name in proc_name, and that name decides which
		// transport a command takes.
		for (auto [disk, host, driver] : {std::tuple{"sda", 0, "ahci"}, {"sdb", 1, "mvSata"}, {"sdc", 2, "usb-storage"}}) {
			const std::string h = "host" + std::to_string(host);
			const std::string dev = "/sys/devices/platform/sata/" + h + "/target" + std::to_string(host) + ":0:0/0:0:0:0";
			lay(dev + "/model", "disk\n");
			lay("/sys/devices/platform/sata/" + h + "/scsi_host/" + h + "/proc_name", std::string(driver) + "\n");
			// Laid before the link below, since symlink creates no directories and its result is
			// not checked.
			lay(std::string("/sys/block/") + disk + "/size", "0\n");
			::symlink(dev.c_str(), (std::string("/sys/block/") + disk + "/device").c_str());
			testkit::write_file(std::string("/dev/") + disk, "");
		}
		// The emulation reads this file when a request comes in: tests rewrite or remove it later
		// without another configure, and the next identify shows the change.
		testkit::write_file("/tmp/id.bin", identify(kSerial, kFirmware));
		testkit::write_file("/tmp/smart.bin", std::string(SMART_DATA_SIZE, '\x5c'));
		configure("");
	}
	void TearDown() override { testkit::kemu_configure(""); }

	// The three standard disks come first and the caller's lines follow, so a test names only its
	// extra disks or failures.
	static void configure(const std::string &more)
	{
		sdk::configure(1, "disk /dev/sda identify=/tmp/id.bin smart=/tmp/smart.bin power=0x80\n"
				       "disk /dev/sdb identify=/tmp/id.bin smart=/tmp/smart.bin power=0x80\n"
				       "disk /dev/sdc identify=/tmp/id.bin smart=/tmp/smart.bin power=0x80\n" + more);
	}

	// Sends one command through the disk's interface: its result, data in data.
	static int send(const char *disk, int type, unsigned char *data)
	{
		vexo::UniqueFd fd(::open(disk, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
		// The transport is looked up by path while the command runs on the descriptor, which stays
		// open until this call has returned.
		return SmartCommandInterfaceGet(disk)(fd.get(), type, data);
	}

	static strings read(const char *disk, char *firmware, char *serial)
	{
		// Filling both buffers with 'x' removes any chance terminator, so a string comparison
		// passes only if the library wrote its own NUL. The arrays must hold at least 9 and 21
		// bytes: the full field and its NUL.
		std::memset(firmware, 'x', 9);
		std::memset(serial, 'x', 21);
		// The result is wrapped in a one-element list, so callers compare it with strings{"0"} or
		// strings{"-1"}.
		return {std::to_string(SmartFirmAndSerialRead(disk, firmware, 9, serial, 21))};
	}

	// Taking the messages also empties the log, so each check sees only what came since the last
	// one. Source line numbers show as N.
	sdk::Log log_;
};

// One table drives every transport, so the same command can be compared across them: idle goes out
// only on the Marvell disk, and the log directory is read on the other two but refused there.
TEST_F(Smart, CommandsOnEachTransport)
{
	// In the SAT bytes the feature is byte 4, the count byte 6 and the command byte 14: reading
	// the data has d0, 01 and b0 there. The Marvell text ends with the command, sector, feature
	// and count at the start of its last six bytes, the order HDIO_DRIVE_CMD uses too.
	const std::string sat = "/dev/sdc SG_IO ", marvell = "/dev/sdb SCSI_IOCTL_SEND_COMMAND 540 540 ";
	// A trailing "!" and number in a request is the errno it failed with, as in "!5" for EIO.
	const std::string none = " dir=none len=0 sense=32 timeout=20000", in = " dir=in len=512 sense=32 timeout=20000";
	const struct {
		const char *disk;
		int type;
		int rc;
		// The complete list in order. An empty list means that nothing reached the device, whether
		// the command was refused or, as for the SAT transport test, answered with success.
		strings requests;
		std::string data; // expected data bytes ("" for none)
		strings log;
	} cases[] = {
		{"/dev/sda", SMART_CMD_ENABLE, 0, {"/dev/sda HDIO_DRIVE_CMD b001d800"}, "", {}},
		{"/dev/sda", SMART_CMD_READ_DATA, 0, {"/dev/sda HDIO_DRIVE_CMD b000d001"}, std::string(512, '\x5c'), {}},
		{"/dev/sda", SMART_CMD_READ_THRESHOLDS, 0, {"/dev/sda HDIO_DRIVE_CMD b001d101"}, std::string(512, '\x5c'), {}},
		{"/dev/sda", SMART_CMD_READ_SELFTEST, 0, {"/dev/sda HDIO_DRIVE_CMD b006d501"}, std::string(512, '\x5c'), {}},
		{"/dev/sda", SMART_CMD_CHECK_POWER_MODE, 0, {"/dev/sda HDIO_DRIVE_CMD e5000000"}, "\x80", {}},
		{"/dev/sda", SMART_CMD_IDLE, -1, {}, "", {}},
		{"/dev/sda", SMART_CMD_STANDBY, 0, {"/dev/sda HDIO_DRIVE_CMD e0000000"}, "", {}},
		{"/dev/sda", SMART_CMD_IDENTIFY, 0, {"/dev/sda HDIO_GET_IDENTITY", "/dev/sda HDIO_DRIVE_CMD ec000001"},
		 identify(kSerial, kFirmware), {}},
		{"/dev/sda", SMART_CMD_IDENTIFY_PACKET, -1, {"/dev/sda HDIO_DRIVE_CMD a1000001 !5"}, "", {}},
		{"/dev/sda", SMART_CMD_TEST_TRANSPORT, 0, {"/dev/sda HDIO_DRIVE_CMD !22"}, "", {}},
		{"/dev/sda", SMART_CMD_READ_LOG_DIR, 0, {"/dev/sda HDIO_DRIVE_CMD b000d501"}, std::string(512, '\x5c'), {}},
		{"/dev/sda", 10, -1, {}, "", {}},

		{"/dev/sdc", SMART_CMD_ENABLE, 0, {sat + "85060c00d800000001004f00c200b000" + none}, "", {}},
		{"/dev/sdc", SMART_CMD_READ_DATA, 0, {sat + "85080e00d000010000004f00c200b000" + in}, std::string(512, '\x5c'), {}},
		{"/dev/sdc", SMART_CMD_READ_THRESHOLDS, 0, {sat + "85080e00d100010001004f00c200b000" + in}, std::string(512, '\x5c'), {}},
		{"/dev/sdc", SMART_CMD_READ_SELFTEST, 0, {sat + "85080e00d500010006004f00c200b000" + in}, std::string(512, '\x5c'), {}},
		{"/dev/sdc", SMART_CMD_CHECK_POWER_MODE, 0, {sat + "85062c0000000000000000000000e500" + none}, "\x80", {}},
		{"/dev/sdc", SMART_CMD_IDLE, -1, {}, "", {"smart_sat_command.cpp:N unknown command:5 \n"}},
		{"/dev/sdc", SMART_CMD_STANDBY, 0, {sat + "85060c0000000000000000000000e000" + none}, "", {}},
		{"/dev/sdc", SMART_CMD_IDENTIFY, 0, {sat + "85080e0000000100000000000000ec00" + in}, identify(kSerial, kFirmware), {}},
		{"/dev/sdc", SMART_CMD_IDENTIFY_PACKET, -1, {sat + "85080e0000000100000000000000a100" + in}, "",
		 {"smart_sat_command.cpp:N sat ioctl HDIO_DRIVE_CMD error \n"}},
		{"/dev/sdc", SMART_CMD_TEST_TRANSPORT, 0, {}, "", {}},
		{"/dev/sdc", SMART_CMD_READ_LOG_DIR, 0, {sat + "85080e00d500010000004f00c200b000" + in}, std::string(512, '\x5c'), {}},
		{"/dev/sdc", 42, -1, {}, "", {"smart_sat_command.cpp:N unknown command:42 \n"}},

		{"/dev/sdb", SMART_CMD_ENABLE, 0, {marvell + "0c0000000600b001d8000000"}, "", {}},
		{"/dev/sdb", SMART_CMD_READ_DATA, 0, {marvell + "0c0000000600b000d0010000"}, std::string(512, '\x5c'), {}},
		{"/dev/sdb", SMART_CMD_READ_THRESHOLDS, 0, {marvell + "0c0000000600b001d1010000"}, std::string(512, '\x5c'), {}},
		{"/dev/sdb", SMART_CMD_READ_SELFTEST, 0, {marvell + "0c0000000600b006d5010000"}, std::string(512, '\x5c'), {}},
		{"/dev/sdb", SMART_CMD_CHECK_POWER_MODE, 0, {marvell + "0c0000000600e50000000000"}, "\x80", {}},
		{"/dev/sdb", SMART_CMD_IDLE, 0, {marvell + "0c0000000600e30000120000"}, "", {}}, // the count from data[0]
		{"/dev/sdb", SMART_CMD_STANDBY, 0, {marvell + "0c0000000600e00000000000"}, "", {}},
		{"/dev/sdb", SMART_CMD_IDENTIFY, 0, {marvell + "0c0000000600ec0000010000"}, identify(kSerial, kFirmware), {}},
		{"/dev/sdb", SMART_CMD_IDENTIFY_PACKET, -1, {marvell + "0c0000000600a10000010000 !5"}, "",
		 {"smart_marvell_command.cpp:N marvell ioctl SCSI_IOCTL_SEND_COMMAND error \n"}},
		{"/dev/sdb", SMART_CMD_TEST_TRANSPORT, 0, {marvell + "0c0000000600b00000000000"}, "", {}},
		{"/dev/sdb", SMART_CMD_READ_LOG_DIR, -1, {}, "", {}},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(std::string(c.disk) + " type " + std::to_string(c.type));
		// A fresh buffer in each round keeps the bytes of one command from satisfying the next.
		// The first byte is input for the Marvell idle command, where 0x12 shows up as the count
		// in e3000012.
		unsigned char data[SMART_DATA_SIZE] = {0x12};
		EXPECT_EQ(send(c.disk, c.type, data), c.rc);
		EXPECT_EQ(sdk::requests(), c.requests);
		// An empty expectation skips the comparison; it does not assert that the buffer stayed
		// untouched.
		if (!c.data.empty()) {
			// The length comes from the expected text, since identify data holds NUL bytes. For
			// the power mode this compares the single byte 0x80.
			EXPECT_EQ(std::string(reinterpret_cast<char *>(data), c.data.size()), c.data);
		}
		EXPECT_EQ(log_.take(), c.log);
	}
}

// The transport test asks whether the driver knows the request, so EINVAL counts as success and
// EIO as failure.
TEST_F(Smart, TransportTestFailures)
{
	unsigned char data[SMART_DATA_SIZE];
	// The number in a rule picks which matching call fails: the first Marvell request gets EINVAL
	// and the second EIO, which is why the two sends to sdb below differ.
	configure("fail ioctl 1 EIO path=/dev/sda:HDIO_DRIVE_CMD\nfail ioctl 1 EINVAL path=/dev/sdb:SCSI_IOCTL\n"
		  "fail ioctl 2 EIO path=/dev/sdb:SCSI_IOCTL\n");
	// Cleared first, so that an error left from earlier cannot pass for the one expected.
	VLIBCErrSet(0);
	EXPECT_EQ(send("/dev/sda", SMART_CMD_TEST_TRANSPORT, data), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_IO);
	EXPECT_EQ(send("/dev/sdb", SMART_CMD_TEST_TRANSPORT, data), 0); // the driver knows the request
	EXPECT_EQ(send("/dev/sdb", SMART_CMD_TEST_TRANSPORT, data), -1);
	// Three sends leave one message: neither the ATA failure nor the accepted EINVAL is logged.
	EXPECT_EQ(log_.take(), strings{"smart_marvell_command.cpp:N marvell ioctl SCSI_IOCTL_SEND_COMMAND error \n"});
}

TEST_F(Smart, FirmwareAndSerialOnEachTransport)
{
	for (const char *disk : {"/dev/sda", "/dev/sdb", "/dev/sdc"}) {
		SCOPED_TRACE(disk);
		char firmware[9], serial[21];
		EXPECT_EQ(read(disk, firmware, serial), strings{"0"});
		EXPECT_STREQ(firmware, "82.00A82");
		EXPECT_STREQ(serial, "WD-WX41A12345678");
	}
	// Blank fields give empty text; a buffer of the smallest size keeps what fits.
	testkit::write_file("/tmp/id.bin", identify(std::string(20, ' '), "  1.0   "));
	char firmware[9], serial[21];
	// 8 and 20 are the smallest sizes accepted, one byte short of a full field with its NUL.
	ASSERT_EQ(SmartFirmAndSerialRead("/dev/sda", firmware, 8, serial, 20), 0);
	EXPECT_STREQ(firmware, "1.0");
	EXPECT_STREQ(serial, "");
	testkit::write_file("/tmp/id.bin", identify("ABCDEFGHIJKLMNOPQRST", "12345678"));
	ASSERT_EQ(SmartFirmAndSerialRead("/dev/sda", firmware, 8, serial, 20), 0);
	// Eight bytes hold seven characters and the NUL, so the final "8" is lost, as is the final "T"
	// of the serial. The call still returns 0 and logs nothing.
	EXPECT_STREQ(firmware, "1234567");
	EXPECT_STREQ(serial, "ABCDEFGHIJKLMNOPQRS");
	EXPECT_TRUE(log_.take().empty());
}

TEST_F(Smart, PacketDevicesAnswerIdentifyPacket)
{
	// sdd on an AHCI host (ATA), sdq on no port of the maps (SAT).
	testkit::write_file("/tmp/pid.bin", identify("CD0001", "1.02", true));
	configure("disk /dev/sdd identify=/tmp/pid.bin packet\ndisk /dev/sdq identify=/tmp/pid.bin packet\n");
	testkit::write_file("/dev/sdd", "");
	testkit::write_file("/dev/sdq", "");
	// Here device is a plain directory and not a link, so two levels up from it is /sys/block.
	// That is why the driver name is laid under /sys/block/scsi_host.
	lay("/sys/block/sdd/device/model", "cd\n");
	lay("/sys/block/scsi_host/host3/proc_name", "ahci\n");
	char firmware[9], serial[21];
	// ATA: the identity says packet, so IDENTIFY PACKET DEVICE goes out at once.
	EXPECT_EQ(read("/dev/sdd", firmware, serial), strings{"0"});
	EXPECT_STREQ(serial, "CD0001");
	EXPECT_STREQ(firmware, "1.02");
	EXPECT_EQ(sdk::requests(), (strings{"/dev/sdd HDIO_GET_IDENTITY", "/dev/sdd HDIO_DRIVE_CMD a1000001"}));

	// SAT: IDENTIFY DEVICE is refused, IDENTIFY PACKET DEVICE follows.
	EXPECT_EQ(read("/dev/sdq", firmware, serial), strings{"0"});
	EXPECT_STREQ(serial, "CD0001");
	const strings sent = sdk::requests();
	// Asserted, because the two checks after it index into the list.
	ASSERT_EQ(sent.size(), 2u);
	// The two requests differ only in the command byte: ec first, then a1 once the disk has
	// refused it.
	EXPECT_NE(sent[0].find(" 85080e0000000100000000000000ec00 "), std::string::npos);
	EXPECT_NE(sent[1].find(" 85080e0000000100000000000000a100 "), std::string::npos);
	const strings log = log_.take();
	ASSERT_FALSE(log.empty());
	// The refused first request is logged although the read as a whole succeeds.
	EXPECT_EQ(log.back(), "smart_sat_command.cpp:N sat ioctl HDIO_DRIVE_CMD error \n");
}

TEST_F(Smart, IntegrityWordIsCheckedWhenSigned)
{
	char firmware[9], serial[21];
	testkit::write_file("/tmp/id.bin", sealed(identify(kSerial, kFirmware)));
	EXPECT_EQ(read("/dev/sda", firmware, serial), strings{"0"});
	EXPECT_STREQ(serial, "WD-WX41A12345678");
	testkit::write_file("/tmp/id.bin", sealed(identify(kSerial, kFirmware), 1));
	// The signature is present and the bytes add up to a remainder of 1, so the read fails and
	// both the identify step and its caller log it.
	EXPECT_EQ(read("/dev/sda", firmware, serial), strings{"-1"});
	EXPECT_EQ(log_.take(), (strings{"Read identify failed\n", "SmartFirmAndSerialRead(N) AtaSmartFirmAndSerialRead fail"}));
	// Without the signature the sum is not asked.
	std::string id = sealed(identify(kSerial, kFirmware), 1);
	id[510] = '\xa4';
	testkit::write_file("/tmp/id.bin", id);
	EXPECT_EQ(read("/dev/sda", firmware, serial), strings{"0"});
}

TEST_F(Smart, Failures)
{
	char firmware[9], serial[21];
	EXPECT_EQ(SmartFirmAndSerialRead(nullptr, firmware, 9, serial, 21), -1);
	// 7 and 19 are each one below the smallest size accepted.
	EXPECT_EQ(SmartFirmAndSerialRead("/dev/sda", firmware, 7, serial, 21), -1);
	EXPECT_EQ(SmartFirmAndSerialRead("/dev/sda", firmware, 9, serial, 19), -1);
	EXPECT_EQ(SmartFirmAndSerialRead("/dev/sda", nullptr, 9, serial, 21), -1);
	EXPECT_EQ(SmartFirmAndSerialRead("/dev/sdz", firmware, 9, serial, 21), -1);
	::unlink("/tmp/id.bin"); // no identify data at all
	EXPECT_EQ(SmartFirmAndSerialRead("/dev/sda", firmware, 9, serial, 21), -1);
	// One message for each of the six failures, in call order: four refused arguments, a device
	// that cannot be opened and a failed identify.
	EXPECT_EQ(log_.take(), (strings{"SmartFirmAndSerialRead(N) bad parameter", "SmartFirmAndSerialRead(N) bad parameter",
					"SmartFirmAndSerialRead(N) bad parameter", "SmartFirmAndSerialRead(N) bad parameter",
					"SmartFirmAndSerialRead(N) open device /dev/sdz fail",
					"SmartFirmAndSerialRead(N) AtaSmartFirmAndSerialRead fail"}));
}

TEST_F(Smart, DriverLookupFailures)
{
	// No sysfs node: the ATA transport, after a logged lookup.
	testkit::write_file("/dev/sdd", "");
	configure("disk /dev/sdd identify=/tmp/id.bin\n");
	unsigned char data[SMART_DATA_SIZE];
	EXPECT_EQ(send("/dev/sdd", SMART_CMD_IDENTIFY, data), 0);
	EXPECT_EQ(sdk::requests(), (strings{"/dev/sdd HDIO_GET_IDENTITY", "/dev/sdd HDIO_DRIVE_CMD ec000001"}));
	// A driver name that cannot be read.
	lay("/sys/block/sde/device/model", "disk\n");
	// The .keep file is there to create host4, so that the dangling link has a directory to sit
	// in. The search finds the link by name, but opening it fails.
	lay("/sys/block/scsi_host/host4/.keep", "");
	::symlink("/nowhere", "/sys/block/scsi_host/host4/proc_name");
	// A failed lookup still yields a usable function, so callers get a transport and not a null
	// pointer. The lookup needs no device node, and none is laid for sde.
	EXPECT_NE(SmartCommandInterfaceGet("/dev/sde"), nullptr);
	EXPECT_EQ(log_.take(), (strings{"smart_command_interface_get.cpp:N Can't get sata chip name from pattern "
					"/sys/block/sdd/device/../../scsi_host/host*/proc_name",
					"smart_command_interface_get.cpp:N can't open /sys/block/sde/device/../../scsi_host/host4/proc_name"}));
}

} // namespace

} // namespace vexo::test::sdk
