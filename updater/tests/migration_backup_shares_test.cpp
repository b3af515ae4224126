// The backup task steps that look at shared folders, in-process inside an appliance root with a
// share database of its own: folder-based backups marked for a metadata update, and the LUN
// backups' destination words by the location of their share.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "migrations/steps.h"
#include "share_store.hpp"
#include "testkit/log_lines.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/tempdir.hpp"
#include "vexosdk/share.h"

namespace vexo::test::updater {
namespace {

void MakeDirs(const std::string &path)
{
	for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
		::mkdir(path.substr(0, slash).c_str(), 0755);
		if (slash == std::string::npos)
			break;
	}
}

// Shares on an internal volume, a USB disk and cluster storage.
void StoreShares()
{
	MakeDirs("/usr/vexo/etc");
	VEXOSHAREDB *db = VEXOShareDBOpen();
	ASSERT_NE(db, nullptr);
	for (auto [name, path] : {std::pair{"docs", "/volume1/docs"}, std::pair{"usbshare", "/volumeUSB1/usbshare"},
				  std::pair{"gl", "/volumeGluster1/gl"}})
		StoreShare(db, name, path);
	VEXOShareDBClose(db);
}

// A backup entry of the share docs: its marker file and archive list.
void ArchiveList(const std::string &entry, const std::vector<std::string> &rows)
{
	const std::string dir = "/volume1/docs/" + entry;
	MakeDirs(dir + "/@app");
	testkit::write_file(dir + "/vexobkpinfo.db", "");
	sqlite3 *db = nullptr;
	ASSERT_EQ(sqlite3_open((dir + "/@app/_Vexo_NetShareArchive.db").c_str(), &db), SQLITE_OK);
	std::string sql = "create table share_archive_tb (path text, at int);";
	for (auto &r : rows)
		sql += "insert into share_archive_tb values ('" + r + "', 1);";
	EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
	sqlite3_close(db);
}

unsigned Mode(const std::string &path)
{
	struct stat st;
	return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(FolderBaseMetadata, FoldersOfBackupsAreMarked)
{
	testkit::SyslogCapture capture("/dev/log");
	StoreShares();
	MakeDirs("/volume1/docs/bk1/public/photos");
	MakeDirs("/volume1/docs/bk1/public/music");
	MakeDirs("/volumeUSB1/usbshare");
	MakeDirs("/outside/music");
	ASSERT_EQ(::symlink("/outside", "/volume1/docs/bk1/linked"), 0);
	ArchiveList("bk1", {"/volume1/public", "/volume1/public/photos", "/volume1/public/../../../outside",
			    "/volume1/linked/music", "/srv/x", "/volume1/public/missing"});
	// Without its info file an entry is no backup; a plain file is no entry.
	ArchiveList("bk2", {"/volume1/public/music"});
	::unlink("/volume1/docs/bk2/vexobkpinfo.db");
	testkit::write_file("/volume1/docs/file", "");

	EXPECT_EQ(UpdateFolderBaseMetadata(), 0);
	EXPECT_EQ(Mode("/volume1/docs/bk1/public/photos/.MetaUpdate"), 0777u);
	EXPECT_EQ(testkit::read_file("/volume1/docs/bk1/public/photos/.MetaUpdate"), "");
	// A whole share gets none; names that leave the entry or pass a link are refused.
	EXPECT_FALSE(testkit::exists("/volume1/docs/bk1/public/.MetaUpdate"));
	EXPECT_FALSE(testkit::exists("/volume1/docs/bk1/.MetaUpdate"));
	EXPECT_FALSE(testkit::exists("/outside/.MetaUpdate"));
	EXPECT_FALSE(testkit::exists("/outside/music/.MetaUpdate"));
	EXPECT_FALSE(testkit::exists("/volume1/docs/bk2/public/music/.MetaUpdate"));
	const auto log = testkit::unlined(capture.messages());
	const auto count = [&](const std::string &line) { return std::count(log.begin(), log.end(), line); };
	EXPECT_EQ(count("backup_tasks.cpp:N Fail to mark folder base backup"), 4) << ::testing::PrintToString(log);
	EXPECT_EQ(count("backup_tasks.cpp:N Fail to invoke VEXOShareNamePathGet()"), 1);

	// A marker already there is kept and given its mode.
	::chmod("/volume1/docs/bk1/public/photos/.MetaUpdate", 0600);
	EXPECT_EQ(MarkFolderBaseBackup("/volume1/docs", "bk1", "/volume1/public/photos"), 0);
	EXPECT_EQ(Mode("/volume1/docs/bk1/public/photos/.MetaUpdate"), 0777u);
	EXPECT_EQ(MarkFolderBaseBackup("/volume1/docs", nullptr, "/volume1/public/photos"), -1);
	EXPECT_EQ(MarkFolderBaseBackup("/volume1/docs", "", "/volume1/public/photos"), -1);
}

TEST(LunBkpDestType, ShareLocationWords)
{
	StoreShares();
	const std::string file = "/usr/vexo/etc/lunbkp/lunbkptask.conf";
	MakeDirs("/usr/vexo/etc/lunbkp");
	testkit::write_file(file, "[a]\n\tdest_type=\"0\"\n\tfull_path=\"docs/lb\"\n[b]\n\tdest_type=\"0\"\n"
				  "\tfull_path=\"usbshare/lb\"\n[c]\n\tdest_type=\"0\"\n\tfull_path=\"gl/lb\"\n");
	EXPECT_EQ(UpdateLunBkpDestType(), 0);
	EXPECT_EQ(testkit::read_file(file), "[a]\n\tdest_type=internal\n\tfull_path=docs/lb\n[b]\n\tdest_type=external\n"
					    "\tfull_path=usbshare/lb\n[c]\n\tdest_type=unknown\n\tfull_path=gl/lb\n");
}

} // namespace
} // namespace vexo::test::updater
