// Disk port kinds, disk paths, partitions, expansion-unit names and the system partition, on the
// platform's port maps, SCSI host nodes and the hardware control device of an appliance root.
#include <gtest/gtest.h>

#include <cstring>
#include <syslog.h>
#include <string>
#include <vector>

#include "disk_fixture.hpp"
#include "testkit/inside.hpp"
#include "vexocore/error.h"
#include "vexosdk/disk.h"

namespace vexo::test::sdk {

namespace {

using strings = std::vector<std::string>;

// The library keeps port maps and a positive expansion-port answer for the process's life. Tests
// that expect a first read or a refusal therefore need a process in which no earlier test has
// filled those.
class Disks : public ::testing::Test {
protected:
	// The unit on host 3 holds sdia, sdib and sdic; host 0 serves no unit.
	void SetUp() override
	{
		sdk::platform();
		sdk::unit_host(3, "0x3726", "0", "Heron", "/dev/sdia,/dev/sdib,/dev/sdic");
		lay("/sys/class/scsi_host/host0/proc_name", "ahci\n");
		// Board 1 stands for a model with an expansion port; boards 0 and 3, used further down,
		// have none.
		sdk::configure(1);
	}
	// Clears the emulation's rules so that they do not outlast the test.
	void TearDown() override { testkit::kemu_configure(""); }
	sdk::Log log_;
};

TEST_F(Disks, PortKindAndContainerOfEachPath)
{
	// Ports of kind "other" count as USB, 0x4, which is why /dev/sdq and /dev/sd_ have a
	// container. The iSCSI, boot and unknown paths have none, and the container call fails for
	// them.
	const struct {
		const char *path;
		int kind;
		int container; // -1: none
	} cases[] = {
		{"/dev/sda", VEXO_DISK_PORT_INTERNAL, 0x1},   {"/dev/sdb3", VEXO_DISK_PORT_INTERNAL, 0x1},
		{"sdc", VEXO_DISK_PORT_USB, 0x4},             {"/dev/sdd", VEXO_DISK_PORT_ESATA, 0x8},
		{"/dev/sdi", VEXO_DISK_PORT_ESATA, 0x8},      {"/dev/sdib2", VEXO_DISK_PORT_EUNIT, 0x2},
		{"/dev/sdf", VEXO_DISK_PORT_CACHE, 0x20},     {"/dev/sdq", VEXO_DISK_PORT_OTHER, 0x4},
		{"/dev/isda", VEXO_DISK_PORT_ISCSI, -1},      {"/dev/vexoboot1", VEXO_DISK_PORT_BOOT, -1},
		{"/dev/hda", VEXO_DISK_PORT_NONE, -1},        {"/dev/sd_", VEXO_DISK_PORT_OTHER, 0x4},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.path);
		EXPECT_EQ(VEXOExternalDiskPortType(c.path), c.kind);
		// Starting from -1 lets one comparison cover both outcomes: a failed call must leave the
		// variable as it was.
		int container = -1;
		EXPECT_EQ(VEXODiskContainerGet(c.path, &container), c.container < 0 ? -1 : 0);
		EXPECT_EQ(container, c.container);
	}
	// This call takes the bare device name, so the full path /dev/sda matches nothing, while
	// VEXOExternalDiskPortType accepts both forms.
	EXPECT_EQ(VEXOExternalDiskPortCheck("sdia"), VEXO_DISK_PORT_EUNIT);
	EXPECT_EQ(VEXOExternalDiskPortCheck("/dev/sda"), VEXO_DISK_PORT_NONE); // names only

	// The names that fit no port are logged at debug priority.
	bool debug = false;
	for (auto &r : log_.records())
		if (testkit::unline(r.message) == "external_disk_port_check.cpp:N expected sdx or /dev/sdx, not hda, not match any port type")
			debug = (r.priority & 7) == LOG_DEBUG;
	EXPECT_TRUE(debug);

	EXPECT_EQ(VEXOExternalDiskPortType(nullptr), 0);
	int container = 0;
	EXPECT_EQ(VEXODiskContainerGet(nullptr, &container), -1);
	EXPECT_EQ(VEXODiskContainerGet("/dev/sda", nullptr), -1);
	const strings tail = {"external_disk_port_type.cpp:N device path should not be NULL", "disk_container_get.cpp:N bad paramters",
			      "disk_container_get.cpp:N bad paramters"};
	// The table above has logged lines of its own, so only the last three are compared.
	const strings all = log_.take();
	EXPECT_EQ(strings(all.end() - 3, all.end()), tail);
}

TEST_F(Disks, PortMapsAreReadOnceTheUsbMapIsThere)
{
	::unlink("/etc.defaults/vexoinfo.conf");
	// The failed read is not kept: once the file exists, the next call reads it and finds the
	// maps.
	EXPECT_EQ(VEXOExternalDiskPortCheck("sda"), VEXO_DISK_PORT_NONE);
	EXPECT_EQ(log_.take(), strings{"external_disk_port_check.cpp:N Get usbportcfg key from /etc.defaults/vexoinfo.conf Error"});

	// No cache map: a disk in no map is "other" and counts as USB.
	sdk::platform("internalportcfg=0x1\nusbportcfg=0x2\n");
	EXPECT_EQ(VEXOExternalDiskPortCheck("sda"), VEXO_DISK_PORT_INTERNAL);
	// Bit 0 of a map is sda and bit 1 is sdb. The letter q is the 17th, so sdq would need bit 16,
	// which neither 0x1 nor 0x2 sets.
	EXPECT_EQ(VEXOExternalDiskPortCheck("sdq"), VEXO_DISK_PORT_OTHER);
	int container = 0;
	EXPECT_EQ(VEXODiskContainerGet("/dev/sdq", &container), 0);
	EXPECT_EQ(container, VEXO_DISK_CONTAINER_USB);

	// Kept for the process's life.
	sdk::platform("usbportcfg=0x1\n");
	// The new file would make sda a USB port; the answer stays internal because the maps are not
	// read again.
	EXPECT_EQ(VEXOExternalDiskPortCheck("sda"), VEXO_DISK_PORT_INTERNAL);
	EXPECT_TRUE(log_.take().empty());
}

TEST_F(Disks, ExpansionUnitDeviceNames)
{
	// A second host with a list, a host without the key and a folder that is no host.
	lay(sdk::host_node(7), "vexo_device_list=/dev/sdja,bogus,/dev/\n");
	lay(sdk::host_node(5), "deviceid=0x3726\n");
	lay("/sys/class/scsi_host/other/vexo_pm_info", "vexo_device_list=/dev/sdza\n");
	char names[64];
	// From host 7 only sdja is taken: "bogus" has no /dev/ in front and "/dev/" has no name behind
	// it. Each name is followed by a space, the last one included.
	ASSERT_EQ(VEXOExternalDiskPortEnumEunit(0, names, sizeof names), 0);
	EXPECT_STREQ(names, "sdia sdib sdic sdja ");

	// Only the devices that open read-write.
	testkit::write_file("/dev/sdib", "");
	// A plain file takes the place of the device. It is the only listed path the test creates, so
	// it is the only one that opens.
	ASSERT_EQ(VEXOExternalDiskPortEnumEunit(1, names, sizeof names), 0);
	EXPECT_STREQ(names, "sdib ");

	VLIBCErrSet(0);
	// Four names of four letters, each with its space, make 20 characters, so 21 bytes is the
	// smallest buffer that works.
	EXPECT_EQ(VEXOExternalDiskPortEnumEunit(0, names, 20), -1); // 20 bytes and the NUL
	EXPECT_EQ(VLIBCErrGet(), VEXO_DISK_ERR_NAMES_TOO_LONG);
	EXPECT_EQ(VEXOExternalDiskPortEnumEunit(0, names, 21), 0);
	EXPECT_EQ(VEXOExternalDiskPortEnumEunit(0, nullptr, 64), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

TEST_F(Disks, PathParse)
{
	// The numbers are disk, container, unit letter and partition. For /dev/sdib3 the unit letter
	// is 9 for i, the disk is 2 for b and the partition is 3. A disk outside a unit has unit
	// letter 0, and its number is its own letter, such as 17 for sdq.
	const struct {
		const char *path;
		int rc;
		VEXODISKPATHINFO info;
		strings log;
	} cases[] = {
		{"/dev/sda3", 0, {1, 0x1, 0, 3}, {}},
		{"sdc", 0, {3, 0x4, 0, 0}, {}},
		{"/dev/sdq", 0, {17, 0x4, 0, 0}, {}},
		{"/dev/sdd12", 0, {4, 0x8, 0, 12}, {}},
		{"/dev/sdib3", 0, {2, 0x2, 9, 3}, {}},
		{"sdia", 0, {1, 0x2, 9, 0}, {}},
		{"/dev/vexoboot1", 0, {0, 1, 0, 1}, {"disk_path_parse.cpp:N Unknown diskType"}},
		{"/dev/isdb", 0, {0, 1, 0, 0}, {"disk_path_parse.cpp:N Unknown diskType"}},
		{"/dev/hda", -1, {}, {"disk_path_parse.cpp:N bad paramters: unknown device, disk path: /dev/hda"}},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.path);
		// Filled with -9 so that a field the parser forgets to set shows up in the comparisons.
		VEXODISKPATHINFO info = {-9, -9, -9, -9};
		VLIBCErrSet(0);
		ASSERT_EQ(VEXODiskPathParse(c.path, &info), c.rc);
		if (c.rc < 0) {
			EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
		}
		if (c.rc == 0) {
			EXPECT_EQ(info.diskNumber, c.info.diskNumber);
			EXPECT_EQ(info.containerType, c.info.containerType);
			EXPECT_EQ(info.unitLetter, c.info.unitLetter);
			EXPECT_EQ(info.partitionNumber, c.info.partitionNumber);
		}
		// The helpers below the parser log too, such as the port check for hda, so only the
		// parser's own lines are kept.
		strings got;
		for (auto &l : log_.take())
			if (l.rfind("disk_path_parse.cpp", 0) == 0)
				got.push_back(l);
		EXPECT_EQ(got, c.log);
	}
	VEXODISKPATHINFO info;
	VLIBCErrSet(0);
	EXPECT_EQ(VEXODiskPathParse(nullptr, &info), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);

	// A listed disk whose host is no known chip has no unit to report a place in.
	sdk::unit_host(3, "0x1095", "0", "Heron", "/dev/sdia,/dev/sdib,/dev/sdic");
	// The kind of port depends on the device list alone, so it is still an expansion unit here.
	// The parser also needs the chip and fails without it.
	EXPECT_EQ(VEXOExternalDiskPortType("/dev/sdib"), VEXO_DISK_PORT_EUNIT);
	EXPECT_EQ(VEXODiskPathParse("/dev/sdib", &info), -1);
}

TEST_F(Disks, PartitionNumbers)
{
	// The size is the buffer length handed over. Digits at the end become the partition, but md0
	// gives 0 and keeps its name whole. A name with no letters, an empty name and a one-byte
	// buffer fail and leave an empty string.
	const struct {
		const char *name;
		int size;
		int rc;
		const char *disk;
	} cases[] = {
		{"sdb", 32, 0, "sdb"},        {"sdb10", 32, 10, "sdb"},      {"/dev/sda3", 32, 3, "/dev/sda"},
		{"md0", 32, 0, "md0"},        {"sdia20", 32, 20, "sdia"},    {"sdab5", 4, 0, "sda"}, // cut: "b5" is no number
		{"5", 32, -1, ""},            {"", 32, -1, ""},              {"sdb1", 1, -1, ""},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		char disk[32];
		// The buffer holds no NUL at all, so the string comparison also proves that the call ends
		// its result, on failure as well.
		std::memset(disk, 'x', sizeof disk);
		EXPECT_EQ(VEXODiskPartitionNumGet(c.name, disk, c.size), c.rc);
		EXPECT_STREQ(disk, c.disk);
	}
	char disk[32];
	VLIBCErrSet(0);
	EXPECT_EQ(VEXODiskPartitionNumGet("sdb1", disk, 0), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);

	// The buffer must hold the whole input, not just the shorter result: /dev/sdia12 has 11
	// characters, so 12 bytes pass and the 11 tried below are refused.
	EXPECT_EQ(VEXODiskPartitionNumRemove("/dev/sdia12", disk, 12), 0);
	EXPECT_STREQ(disk, "/dev/sdia");
	// Unlike VEXODiskPartitionNumGet, this strips every digit at the end, so md0 loses its 0.
	EXPECT_EQ(VEXODiskPartitionNumRemove("/dev/md0", disk, sizeof disk), 0);
	EXPECT_STREQ(disk, "/dev/md");
	VLIBCErrSet(0);
	EXPECT_EQ(VEXODiskPartitionNumRemove("/dev/sdia12", disk, 11), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	VLIBCErrSet(0);
	EXPECT_EQ(VEXODiskPartitionNumRemove(nullptr, disk, 11), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(log_.take(), (strings{"disk_partition_num_remove.cpp:N buffer size of szDiskPath should be longer than string length of szPartPath",
					"disk_partition_num_remove.cpp:N Bad parameters"}));
}

TEST_F(Disks, UnitNameAndPlace)
{
	char name[32];
	// The return value is the unit's number, the same one that ends the name.
	EXPECT_EQ(VEXODiskEunitNameGet("/dev/sdib", name, sizeof name), 1);
	EXPECT_STREQ(name, "Heron-1");
	EXPECT_EQ(VEXODiskEunitNameGet("/dev/sda", name, sizeof name), -1);

	// Numbered by the unit sequence; cut to the caller's buffer.
	lay("/tmp/eunitseq", "eunitseq=sdh,sdi\n");
	// The disk sdic belongs to unit sdi, which is second in the sequence, hence 2. Cutting the
	// name to four bytes later leaves that number unchanged.
	EXPECT_EQ(VEXODiskEunitNameGet("/dev/sdic", name, sizeof name), 2);
	EXPECT_STREQ(name, "Heron-2");
	EXPECT_EQ(VEXODiskEunitNameGet("/dev/sdic", name, 4), 2);
	EXPECT_STREQ(name, "Her");

	// A model the table does not know keeps its name whole.
	sdk::unit_host(3, "0x3726", "0", "Stork", "/dev/sdia");
	// The return value is 0 for such a model, although the name still carries the unit's place, 2.
	EXPECT_EQ(VEXODiskEunitNameGet("/dev/sdia", name, sizeof name), 0);
	EXPECT_STREQ(name, "Unknown-2");
}

TEST_F(Disks, UnitNamesNeedAnExpansionPort)
{
	char name[32] = "";
	for (int board : {0, 3}) {
		sdk::configure(board);
		EXPECT_LT(VEXODiskEunitNameGet("/dev/sdib", name, sizeof name), 0);
	}
	EXPECT_EQ(sdk::requests(), strings{"/dev/vexobios 0x80044b29 00000000"}); // one request per call
	// A no is asked again, a yes kept.
	sdk::configure(2);
	EXPECT_EQ(VEXODiskEunitNameGet("/dev/sdib", name, sizeof name), 1);
	sdk::configure(0);
	// Board 0 alone would answer no. Getting 1 without any request shows that the yes from board 2
	// is reused.
	EXPECT_EQ(VEXODiskEunitNameGet("/dev/sdib", name, sizeof name), 1);
	EXPECT_TRUE(sdk::requests().empty());
}

class SystemPartition : public ::testing::Test {
protected:
	static void platform(const char *raid)
	{
		sdk::platform(std::string("supportraid=\"") + raid + "\"\n");
		testkit::fake_programs({{"get_key_value", "grep \"^$2=\" \"$1\" | cut -d'\"' -f2\n"}});
	}
	sdk::Log log_;
};

TEST_F(SystemPartition, RaidArrayOnRaidPlatforms)
{
	platform("yes");
	char path[32];
	ASSERT_EQ(VEXODiskSysDevicePathGet(path, sizeof path), 0);
	EXPECT_STREQ(path, "/dev/md0");
	VLIBCErrSet(0);
	// The path /dev/md0 has 8 characters, so 8 bytes leave no room for the NUL and 9 are just
	// enough.
	EXPECT_EQ(VEXODiskSysDevicePathGet(path, 8), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BUF_TOO_SMALL);
	EXPECT_EQ(VEXODiskSysDevicePathGet(path, 9), 0);
	EXPECT_EQ(VEXODiskSysDevicePathGet(nullptr, 32), -1);
	EXPECT_EQ(VEXODiskSysDevicePathGet(path, 0), -1);
	// Two lines for the null buffer and the zero length: the buffer that was too small sets an
	// error code but logs nothing.
	EXPECT_EQ(log_.take(), strings(2, "disk_sys_device_path_get.cpp:N out put szDevPath can not be NULL and path length can't be zero"));
}

TEST_F(SystemPartition, FirstPartitionOfTheFirstDiskElsewhere)
{
	platform("no");
	char path[32];
	ASSERT_EQ(VEXODiskSysDevicePathGet(path, sizeof path), 0);
	EXPECT_STREQ(path, "/dev/sda1");
}

TEST(PartitionLayout, FromTheFirstLineOfSfdisk)
{
	// The fake records its arguments and prints what the test put in /tmp/sfdisk.out.
	testkit::fake_programs({{"sfdisk", "printf '%s\\n' \"$@\" > /tmp/sfdisk.args\ncat /tmp/sfdisk.out\necho noise >&2\n"}}, "/usr/sbin");
	// The columns after the device are start, end, size and a hexadecimal id. The size is the
	// return value: 9437184 to 15728639 is 6291456 sectors. The start of 5000000000 does not fit
	// in 32 bits, and that row also mixes tabs with runs of spaces.
	const struct {
		const char *out;
		int rc;
		uint64_t start;
		int id;
	} cases[] = {
		{"/dev/sda3 9437184 15728639 6291456 fd\n/dev/sda4 0 0 0 0\n", 6291456, 9437184, 0xfd},
		{"/dev/sda3\t\t5000000000  5000000999\t1000  83", 1000, 5000000000ULL, 0x83},
		{"/dev/sda3 2048 4095 2048\n", -1, 0, 0},      // no id
		{"\n/dev/sda3 2048 4095 2048 83\n", -1, 0, 0}, // only the first line counts
		{"", -1, 0, 0},
		{"/dev/sda3 2048 4095 x 83\n", -1, 0, 0},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.out);
		testkit::write_file("/tmp/sfdisk.out", c.out);
		uint64_t start = 7;
		int id = 7;
		EXPECT_EQ(RCPartitionConfigs(3, "/dev/sda", &start, &id), c.rc);
		if (c.rc >= 0) {
			EXPECT_EQ(start, c.start);
			EXPECT_EQ(id, c.id);
		}
	}
	// Each run overwrites the argument file, so this shows the last one. The disk goes in as its
	// own argument after the partition number.
	EXPECT_EQ(testkit::read_file("/tmp/sfdisk.args"), "-l\n-uS\n-N3\n/dev/sda\n");
	testkit::write_file("/tmp/sfdisk.out", "/dev/sdb12 63 1000 938 83\n");
	uint64_t start;
	int id;
	// A bare disk name gets /dev/ put in front, as the recorded arguments below show.
	EXPECT_EQ(RCPartitionConfigs(12, "sdb", &start, &id), 938);
	EXPECT_EQ(testkit::read_file("/tmp/sfdisk.args"), "-l\n-uS\n-N12\n/dev/sdb\n");
	::unlink("/tmp/sfdisk.args");
	// Partition 0 and a null disk are refused before sfdisk is started; the argument file, removed
	// just above, must not come back.
	EXPECT_EQ(RCPartitionConfigs(0, "sdb", &start, &id), -1);
	EXPECT_EQ(RCPartitionConfigs(1, nullptr, &start, &id), -1);
	EXPECT_FALSE(testkit::exists("/tmp/sfdisk.args"));
}

} // namespace

} // namespace vexo::test::sdk
