// The one normaliser of log lines every test compares through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/log_lines.hpp"

namespace vexo::test::kit {

namespace {

// The cases turn a number into N by what stands before it: a source name ending in .cpp: or .c:, a
// function's name right before the bracket, or the word semid. In "semop fail semid 32769 errno
// 22" the semid goes and the errno stays. A bracket after a space or an equals sign, as in
// "error=(2)", keeps its number.
TEST(LogLines, NumbersThatMoveBecomeN)
{
	struct Case {
		const char *msg, *want;
	} cases[] = {
		{"boot_lock_set.cpp:37 failed to mkdir.", "boot_lock_set.cpp:N failed to mkdir."},
		// The error state's suffix and a second position in one message.
		{"file_stat.cpp:9 stat failed [0x0D00 file_stat.cpp:120]\n", "file_stat.cpp:N stat failed [0x0D00 file_stat.cpp:N]\n"},
		{"flash_patch.cpp:88(UPDTDoPatch) Try", "flash_patch.cpp:N(UPDTDoPatch) Try"},
		{"mtd_lib.c:5 x", "mtd_lib.c:N x"},
		{"VEXOBootLockSet(120): failed to open", "VEXOBootLockSet(N): failed to open"},
		{"SmartFirmAndSerialRead(75) open device", "SmartFirmAndSerialRead(N) open device"},
		{"VEXOFSGetFSAvailSize(9)bad parameter", "VEXOFSGetFSAvailSize(N)bad parameter"},
		{"ebox_3xxx_wait.cpp:8 semop fail semid 32769 errno 22\n", "ebox_3xxx_wait.cpp:N semop fail semid N errno 22\n"},
		// Numbers that are the message's own stay.
		{"Read identify failed\n", "Read identify failed\n"},
		{"open uart2 error, error=(2)No such file", "open uart2 error, error=(2)No such file"},
		{"Invaild Argument (0 < cbValue)=[0]\n", "Invaild Argument (0 < cbValue)=[0]\n"},
		{"size:4096 of /dev/mtd1 (12)", "size:4096 of /dev/mtd1 (12)"},
		{"Partition(/dev/mtd1), [1/3]...", "Partition(/dev/mtd1), [1/3]..."},
		{"semid x", "semid x"},
		{"f.cpp:", "f.cpp:"},
		{"", ""},
	};
	for (auto &c : cases)
		EXPECT_EQ(testkit::unline(c.msg), c.want) << c.msg;
}

// A record matches on its whole file name and the whole text after the position; the severity
// counts only when the caller gives one.
TEST(LogLines, LoggedMatchesFileTextAndSeverity)
{
	// Severity 3 is LOG_ERR and 7 is LOG_DEBUG. The last record has a colon but no line number.
	const std::vector<testkit::SyslogRecord> records = {
		{3, "t", "fs_uuid_get.cpp:41 key [/volume2] not found", ""},
		{7, "t", "volume_table_enum.cpp:12 Wrong row", ""},
		{3, "t", "other.cpp: no line", ""},
	};
	EXPECT_TRUE(testkit::logged(records, "fs_uuid_get.cpp", "key [/volume2] not found"));
	EXPECT_TRUE(testkit::logged(records, "fs_uuid_get.cpp", "key [/volume2] not found", 3));
	EXPECT_FALSE(testkit::logged(records, "fs_uuid_get.cpp", "key [/volume2] not found", 7));
	EXPECT_TRUE(testkit::logged(records, "volume_table_enum.cpp", "Wrong row", 7));
	// The name asked for is a tail of fs_uuid_get.cpp, so a plain substring search would wrongly
	// match here.
	EXPECT_FALSE(testkit::logged(records, "uuid_get.cpp", "key [/volume2] not found"));
	// The start of a message is not enough either.
	EXPECT_FALSE(testkit::logged(records, "fs_uuid_get.cpp", "key [/volume2] not"));
	EXPECT_FALSE(testkit::logged(records, "other.cpp", "no line"));
}

} // namespace

} // namespace vexo::test::kit
