// LUN backup tasks and the cluster-storage settings, inside a fresh root.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testkit/log_lines.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexocore/lock.h"
#include "vexocore/szlist.h"
#include "vexosdk/gluster.h"
#include "vexosdk/lunbkp.h"

namespace vexo::test::sdk {

namespace {

void lay_tasks(const std::string &content)
{
	// mkdir makes one level at a time, so the parents come first. Its results are ignored, which
	// lets a test lay the task file again over folders that already exist.
	for (const char *d : {"/usr/vexo", "/usr/vexo/etc", "/usr/vexo/etc/lunbkp"})
		::mkdir(d, 0755);
	testkit::write_file(VEXO_LUNBKP_TASK_CONF, content);
}

// The sections differ on purpose. The first has every key, with a quoted and several bare values,
// a negative result, an equals sign inside a value and a size that does not fit in 32 bits. The
// second lacks most keys and names a destination the reader does not know, and the last two hold
// nothing but a destination.
const char kTasks[] = "[nightly]\n"
		      "lunname=\"LUN-1\"\n"
		      "full_path=/volume1/backup/LUN-1\n"
		      "backup_user=admin\n"
		      "last_bkp_time=2024-05-01 03:00:00\n"
		      "bkp_server=nas2\n"
		      "bkp_ip=192.0.2.7\n"
		      "server_passwd=s3cr=t\n"
		      "last_bkp_result=-3\n"
		      "stage=2\n"
		      "dest_type=network\n"
		      "lunsize=10737418240\n"
		      "schedule_id=42\n"
		      "blocksize=4096\n"
		      "[weekly]\n"
		      "lunname=LUN-2\n"
		      "dest_type=usb\n"
		      "blocksize=1024\n"
		      "[internal]\n"
		      "dest_type=internal\n"
		      "[external]\n"
		      "dest_type=external\n";

// A zeroed record with marks in two texts and one number. A later check can then tell a field the
// reader left alone ("untouched", 99) from one it set to an empty text or to 0.
VEXO_LUNBKP_TASK marked()
{
	VEXO_LUNBKP_TASK t;
	std::memset(&t, 0, sizeof t);
	std::strcpy(t.szFullPath, "untouched");
	std::strcpy(t.szServerPasswd, "untouched");
	t.stage = 99;
	return t;
}

TEST(LunBkpTask, SectionKeysFillTheRecord)
{
	lay_tasks(kTasks);
	VEXO_LUNBKP_TASK t = marked();
	EXPECT_GT(VEXOiSCSILunBkpTaskConfigGet("nightly", &t), 0);
	EXPECT_STREQ(t.szLunName, "LUN-1");
	EXPECT_STREQ(t.szFullPath, "/volume1/backup/LUN-1");
	EXPECT_STREQ(t.szBackupUser, "admin");
	EXPECT_STREQ(t.szLastBkpTime, "2024-05-01 03:00:00");
	EXPECT_STREQ(t.szBkpServer, "nas2");
	EXPECT_STREQ(t.szBkpIP, "192.0.2.7");
	// The value itself contains an equals sign, so only the first one on the line may separate key
	// from value.
	EXPECT_STREQ(t.szServerPasswd, "s3cr=t");
	EXPECT_EQ(t.lastBkpResult, -3);
	EXPECT_EQ(t.stage, 2);
	EXPECT_EQ(t.destType, VEXO_LUNBKP_DEST_NETWORK);
	EXPECT_EQ(t.lunSize, 10737418240LL);
	EXPECT_EQ(t.scheduleId, 42);
	EXPECT_EQ(t.blockSize, 4096);

	// Missing text keys leave their fields; missing numbers read as 0, a missing block size
	// as 512; an unknown destination is 0.
	t = marked();
	EXPECT_GT(VEXOiSCSILunBkpTaskConfigGet("weekly", &t), 0);
	EXPECT_STREQ(t.szLunName, "LUN-2");
	EXPECT_STREQ(t.szFullPath, "untouched");
	EXPECT_STREQ(t.szServerPasswd, "untouched");
	// The mark was 99, so this 0 was written by the reader: numbers are set even when their key is
	// missing, unlike texts.
	EXPECT_EQ(t.stage, 0);
	EXPECT_EQ(t.destType, VEXO_LUNBKP_DEST_UNKNOWN);
	EXPECT_EQ(t.blockSize, 512);
	EXPECT_GT(VEXOiSCSILunBkpTaskConfigGet("internal", &t), 0);
	EXPECT_EQ(t.destType, VEXO_LUNBKP_DEST_INTERNAL);
	EXPECT_EQ(t.blockSize, 512);
	EXPECT_GT(VEXOiSCSILunBkpTaskConfigGet("external", &t), 0);
	EXPECT_EQ(t.destType, VEXO_LUNBKP_DEST_EXTERNAL);
}

TEST(LunBkpTask, LongValuesAreCutToTheirFields)
{
	// Each value is longer than its field, and the cut leaves room for the closing zero: 300
	// characters become 255, 40 become 23, and the 20 characters of the address become 19, losing
	// the final 1.
	lay_tasks("[t]\nlunname=" + std::string(300, 'n') + "\nlast_bkp_time=" + std::string(40, '9') +
		  "\nbkp_ip=2001:db8:0:0:0:0:0:1\n");
	VEXO_LUNBKP_TASK t = marked();
	EXPECT_GT(VEXOiSCSILunBkpTaskConfigGet("t", &t), 0);
	EXPECT_EQ(std::string(t.szLunName), std::string(255, 'n'));
	EXPECT_EQ(std::string(t.szLastBkpTime), std::string(23, '9'));
	EXPECT_STREQ(t.szBkpIP, "2001:db8:0:0:0:0:0:");
}

TEST(LunBkpTask, MissingFileOrTaskLeavesTheRecord)
{
	VEXO_LUNBKP_TASK t = marked();
	// The task file has not been laid yet. A missing file gives 0, the same as a missing task
	// below, and not the -1 of a failure.
	EXPECT_EQ(VEXOiSCSILunBkpTaskConfigGet("nightly", &t), 0);
	lay_tasks(kTasks);
	EXPECT_EQ(VEXOiSCSILunBkpTaskConfigGet("monthly", &t), 0);
	EXPECT_STREQ(t.szFullPath, "untouched");
	// The number still holds its mark, so the defaults for missing keys are applied only once the
	// section has been found.
	EXPECT_EQ(t.stage, 99);

	testkit::SyslogCapture log("/dev/log");
	EXPECT_EQ(VEXOiSCSILunBkpTaskConfigGet(nullptr, &t), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	// The lock cannot be taken: the lock folder is a file.
	::rename("/tmp/lock", "/tmp/lock.old");
	testkit::write_file("/tmp/lock", "");
	// The section nightly is still in the file, so this -1 can come only from the lock. A caller
	// can tell "could not look" (-1) from "no such task" (0).
	EXPECT_EQ(VEXOiSCSILunBkpTaskConfigGet("nightly", &t), -1);
	EXPECT_STREQ(t.szFullPath, "untouched");
	const auto r = log.records();
	EXPECT_TRUE(testkit::logged(r, "iscsi_lun_bkp_task_config_get.cpp", "bad parameter"));
	EXPECT_TRUE(testkit::logged(r, "iscsi_lun_bkp_task_config_get.cpp", "lock /usr/vexo/etc/lunbkp/lunbkptask.conf fail"));
}

// The backup application's name for the read gives the same result and the same record.
TEST(LunBkpTask, BackupNameReadsTheSameRecord)
{
	lay_tasks(kTasks);
	for (const char *task : {"nightly", "weekly", "monthly"}) {
		VEXO_LUNBKP_TASK a, b;
		// Both records start with the same nonzero bytes, because memcmp compares whole structs,
		// including padding and the fields a read leaves alone. For monthly, which does not exist,
		// both must keep this pattern or at least change alike.
		std::memset(&a, 0x5a, sizeof a);
		std::memset(&b, 0x5a, sizeof b);
		EXPECT_EQ(lunbkp_taskconfig_get(task, &a), VEXOiSCSILunBkpTaskConfigGet(task, &b)) << task;
		EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << task;
	}
	VEXO_LUNBKP_TASK t = marked();
	EXPECT_EQ(lunbkp_taskconfig_get(nullptr, &t), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

// Runs fn in a child process; its exit status.
template <typename Fn> pid_t spawn(Fn fn)
{
	pid_t pid = ::fork();
	// _exit skips the exit handlers and does not flush stdio buffers copied from the parent, so
	// pending test output is not printed twice. It also means that a child must close its own
	// files before it returns. The parent gets the pid and has to reap it with wait_for.
	if (pid == 0)
		::_exit(fn());
	return pid;
}

// A child killed by a signal gives 128 plus the signal number, for example 139 for signal 11, so a
// crash cannot be mistaken for one of the small codes the children return.
int wait_for(pid_t pid)
{
	int status = 0;
	::waitpid(pid, &status, 0);
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(LunBkpTask, ReadersWaitForTheTaskLockAndSeeWholeTasks)
{
	// A complete first version, so a reader that runs before the writer's first round still finds
	// a task.
	lay_tasks("[t]\nlunname=v0\nfull_path=/volume1/v0\n");
	// A writer that holds the task lock while it rewrites the file in place, line by line, so
	// that a reader which ignored the lock would see a half-written task.
	pid_t writer = spawn([] {
		for (int i = 1; i <= 40; i++) {
			if (VLIBCFileLock(VLIBC_LOCK_LUNBKPTASK | VLIBC_LOCK_EX_NB, 300) != 0)
				return 1;
			// Opening for writing empties the file at once. From here to the fclose it holds no
			// task or one without its path, and the lock must cover that whole stretch.
			FILE *f = std::fopen(VEXO_LUNBKP_TASK_CONF, "w");
			std::fprintf(f, "[t]\nlunname=v%d\n", i);
			// Pushes the first half into the file, where other processes can see it. Without the
			// flush both halves would stay in the buffer until fclose and the pause would expose
			// nothing.
			std::fflush(f);
			::usleep(2000);
			std::fprintf(f, "full_path=/volume1/v%d\n", i);
			// The path line may still sit in the stdio buffer, so the file has to be closed before
			// the lock is given back.
			std::fclose(f);
			VLIBCFileUnlock(VLIBC_LOCK_LUNBKPTASK);
			::usleep(1000);
		}
		return 0;
	});
	std::vector<pid_t> readers;
	for (int n = 0; n < 4; n++)
		readers.push_back(spawn([] {
			for (int i = 0; i < 40; i++) {
				VEXO_LUNBKP_TASK t;
				std::memset(&t, 0, sizeof t);
				// A reader that caught the file just emptied would find no section and get 0,
				// which ends the child with 2.
				if (VEXOiSCSILunBkpTaskConfigGet("t", &t) <= 0)
					return 2;
				// Both texts must come from the same round: v7 goes with /volume1/v7. The record
				// was zeroed before the read, so a task without its path line leaves the path
				// empty and fails here with 3.
				if (std::string("/volume1/") + t.szLunName != t.szFullPath)
					return 3;
			}
			return 0;
		}));
	// The children report through their exit codes, since a failed check in a forked process would
	// not reach this one's test result.
	EXPECT_EQ(wait_for(writer), 0);
	for (pid_t r : readers)
		EXPECT_EQ(wait_for(r), 0);

	// A reader waits while another process holds the lock, and reads once it is given back.
	int ready[2];
	ASSERT_EQ(::pipe(ready), 0);
	pid_t holder = spawn([&] {
		// All earlier children have been waited for, so the lock is free and can be taken without
		// waiting.
		if (VLIBCFileLock(VLIBC_LOCK_LUNBKPTASK | VLIBC_LOCK_EX_NB, 0) != 0)
			return 1;
		char c = 'x';
		// The byte is sent only after the lock is held. The parent blocks on it, so its clock
		// cannot start while the lock is still free.
		if (::write(ready[1], &c, 1) != 1)
			return 1;
		::usleep(400 * 1000);
		return VLIBCFileUnlock(VLIBC_LOCK_LUNBKPTASK) == 0 ? 0 : 1;
	});
	char c;
	ASSERT_EQ(::read(ready[0], &c, 1), 1);
	const auto start = std::chrono::steady_clock::now();
	VEXO_LUNBKP_TASK t;
	EXPECT_GT(VEXOiSCSILunBkpTaskConfigGet("t", &t), 0);
	// The holder sleeps 400 ms after sending the byte. The lower bound of 250 ms leaves room for
	// the parent being scheduled late.
	EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250)) << "the reader did not wait";
	EXPECT_EQ(wait_for(holder), 0);
	::close(ready[0]);
	::close(ready[1]);
}

TEST(ISCSIConf, SectionNamesInFileOrder)
{
	// This pointer is compared but never followed. It shows that a missing file returns 0 without
	// writing to the caller's list pointer.
	VLIBSZLIST *sentinel = reinterpret_cast<VLIBSZLIST *>(0x1);
	VLIBSZLIST *list = sentinel;
	EXPECT_EQ(VEXOiSCSIConfSectionEnum("/usr/vexo/etc/lunbkp/none.conf", &list), 0);
	EXPECT_EQ(list, sentinel);

	lay_tasks(kTasks);
	// The call puts a new list in the pointer instead of filling the one passed in, and does not
	// free the old one, so the test frees both.
	VLIBSZLIST *old = VLIBCSzListAlloc(0);
	list = old;
	EXPECT_EQ(VEXOiSCSIConfSectionEnum(VEXO_LUNBKP_TASK_CONF, &list), 4);
	ASSERT_NE(list, old);
	ASSERT_EQ(list->nItem, 4);
	EXPECT_STREQ(VLIBCSzListGet(list, 0), "nightly");
	EXPECT_STREQ(VLIBCSzListGet(list, 3), "external");
	VLIBCSzListFree(list);
	VLIBCSzListFree(old);

	testkit::SyslogCapture log("/dev/log");
	EXPECT_EQ(VEXOiSCSIConfSectionEnum(nullptr, &list), -1);
	EXPECT_EQ(VEXOiSCSIConfSectionEnum(VEXO_LUNBKP_TASK_CONF, nullptr), -1);
	EXPECT_EQ(VEXOiSCSIConfSectionEnum("/usr/vexo/etc", &list), -1); // a folder cannot be read
	const auto r = log.records();
	EXPECT_TRUE(testkit::logged(r, "iscsi_conf_section_enum.cpp", "Bad parameters"));
	EXPECT_TRUE(testkit::logged(r, "iscsi_conf_section_enum.cpp",
				     "Failed to VLIBCFileEnumSection /usr/vexo/etc, errno=0X900"));
}

void lay_gluster(const std::string &joined, const std::string &conf)
{
	testkit::write_file("/etc/vexoinfo.conf", joined);
	for (const char *d : {"/var/packages", "/var/packages/Braidvault", "/var/packages/Braidvault/etc"})
		::mkdir(d, 0755);
	testkit::write_file(VEXO_GLUSTER_CONF, conf);
}

TEST(Gluster, RoleIdAndStorageNode)
{
	// The plain role comes from the settings file alone, and 16, 0 and -1 all read as 0. The
	// joined role also needs the join flag set to yes and a cluster id. The storage answer follows
	// the joined role: 1 and 3 give 1, while 2 and 0 give 0.
	const struct {
		const char *joined, *conf;
		int role, joinedRole, storage;
	} kCases[] = {
		{"join_kyr_cms=\"yes\"\n", "role=\"3\"\ngluster_id=\"c-1\"\n", 3, 3, 1},
		{"join_kyr_cms=\"yes\"\n", "role=\"1\"\ngluster_id=\"c-1\"\n", 1, 1, 1},
		{"join_kyr_cms=\"yes\"\n", "role=\"2\"\ngluster_id=\"c-1\"\n", 2, 2, 0},
		{"join_kyr_cms=\"yes\"\n", "role=\"16\"\ngluster_id=\"c-1\"\n", 0, 0, 0},
		{"join_kyr_cms=\"yes\"\n", "role=\"0\"\ngluster_id=\"c-1\"\n", 0, 0, 0},
		{"join_kyr_cms=\"yes\"\n", "role=\"-1\"\ngluster_id=\"c-1\"\n", 0, 0, 0},
		{"join_kyr_cms=\"yes\"\n", "role=\"3\"\n", 3, 0, 0},             // no cluster id
		{"join_kyr_cms=\"no\"\n", "role=\"3\"\ngluster_id=\"c-1\"\n", 3, 0, 0},
		{"", "role=\"3\"\ngluster_id=\"c-1\"\n", 3, 0, 0},
	};
	for (auto &c : kCases) {
		SCOPED_TRACE(std::string(c.joined) + c.conf);
		lay_gluster(c.joined, c.conf);
		EXPECT_EQ(VEXOGlusterRoleGet(), c.role);
		EXPECT_EQ(VEXOGlusterJoinedRoleGet(), c.joinedRole);
		EXPECT_EQ(VEXOGlusterIsStorageNode(), c.storage);
		// The preset text shows that the buffer is left as it was when the node has not joined.
		char id[64] = "x";
		int rc = VEXOGlusterJoinedIdGet(id, sizeof id);
		if (c.joinedRole > 0) {
			// The length includes the closing zero: three characters of c-1 plus one.
			EXPECT_EQ(rc, 4);
			EXPECT_STREQ(id, "c-1");
		} else {
			EXPECT_EQ(rc, 0);
			EXPECT_STREQ(id, "x");
		}
	}
}

TEST(Gluster, SettingsReaderAndItsChecks)
{
	char value[64];
	std::memset(value, 'z', sizeof value);
	EXPECT_EQ(VEXOGlusterConfGet("role", value, sizeof value), 0); // no package
	// Even without a settings file the buffer is cleared, so the caller never reads stale bytes
	// after a 0.
	EXPECT_EQ(value[0], '\0');
	EXPECT_EQ(VEXOGlusterRoleGet(), 0);
	EXPECT_EQ(VEXOGlusterIsStorageNode(), 0);

	lay_gluster("join_kyr_cms=yes\n", "gluster_id=abc\n");
	std::memset(value, 'z', sizeof value);
	EXPECT_EQ(VEXOGlusterConfGet("gluster_id", value, sizeof value), 4);
	EXPECT_STREQ(value, "abc");
	// The text and its zero take bytes 0 to 3. Byte 5 was a z before the call, so finding it zero
	// shows that more than the terminator was written.
	EXPECT_EQ(value[5], '\0') << "the buffer is zeroed first";
	EXPECT_EQ(VEXOGlusterConfGet("missing", value, sizeof value), 0);
	// abc needs four bytes with its zero. A buffer too small for the value is an error, not a cut
	// value.
	EXPECT_EQ(VEXOGlusterConfGet("gluster_id", value, 2), -1);

	testkit::SyslogCapture log("/dev/log");
	EXPECT_EQ(VEXOGlusterConfGet(nullptr, value, sizeof value), -1);
	// The id reader insists on 64 bytes whatever the length of the id: 63 is refused although this
	// one needs only four.
	EXPECT_EQ(VEXOGlusterIdGet(value, 63), -1);
	EXPECT_EQ(VEXOGlusterIdGet(value, 64), 4);
	EXPECT_TRUE(testkit::logged(log.records(), "gluster_conf_get.cpp", "Bad Parameter"));
	EXPECT_TRUE(testkit::logged(log.records(), "gluster_id_get.cpp", "Bad Parameter"));
}

} // namespace

} // namespace vexo::test::sdk
