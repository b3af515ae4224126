// Folder-based backups marked for a metadata update: every archived folder that a backup
// client's archive list names on a share gets a marker file.
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "migrations/backup_conf.h"
#include "migrations/steps.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexo/unique_fd.hpp"
#include "vexosdk/share.h"

using namespace updt::backup;

namespace {

constexpr int kPathSize = 4096;

struct ShareFree {
	void operator()(VEXOSHARE *s) const { VEXOShareFree(s); }
};
struct DbClose {
	void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
struct StmtFinalize {
	void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};

// Opens one component below dir without following a link: a folder, or with create the marker
// file itself.
vexo::UniqueFd OpenBelow(int dir, const std::string &name, bool create)
{
	// A marker left by an earlier run is opened again, as there is no O_EXCL. O_NONBLOCK keeps the
	// open from hanging when a FIFO holds the marker's name. The mode 0666 counts only when the
	// file is created.
	const int flags = O_NOFOLLOW | O_CLOEXEC | (create ? O_WRONLY | O_CREAT | O_NONBLOCK : O_RDONLY | O_DIRECTORY);
	return vexo::UniqueFd(::openat(dir, name.c_str(), flags, 0666));
}

// Whether every "/"-separated component of path is a plain name.
bool PlainComponents(const std::string &path)
{
	size_t start = 0;
	while (true) {
		const size_t end = path.find('/', start);
		const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
		// An empty part comes from a leading, trailing or doubled slash, or from an empty path:
		// "a//b" gives "a", then "", and is refused.
		if (part.empty() || part == "." || part == "..")
			return false;
		if (end == std::string::npos)
			return true;
		start = end + 1;
	}
}

// Passes the first column of each archive row to MarkFolderBaseBackup. Failures are only logged,
// so one bad row or database does not stop the rest of the walk.
void CheckArchiveDatabase(const char *sharePath, const char *entry, const std::string &dbPath)
{
	sqlite3 *raw = nullptr;
	const int opened = sqlite3_open_v2(dbPath.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
	// Owned before the result is looked at, because SQLite usually hands out a handle even when
	// the open fails, and it still has to be closed.
	std::unique_ptr<sqlite3, DbClose> db(raw);
	if (opened != SQLITE_OK) {
		VLOG_ERR("Fail to open backup database (%s)", dbPath.c_str());
		VLOG_ERR("Fail to check folder base backup");
		return;
	}
	sqlite3_stmt *rawStmt = nullptr;
	if (sqlite3_prepare_v2(db.get(), "select * from share_archive_tb;", -1, &rawStmt, nullptr) != SQLITE_OK) {
		VLOG_ERR("Fail to query archive database");
		VLOG_ERR("Fail to check folder base backup");
		return;
	}
	// Declared after db, so it is finalized first; sqlite3_close refuses a connection that still
	// has statements.
	std::unique_ptr<sqlite3_stmt, StmtFinalize> stmt(rawStmt);
	int rc;
	while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
		// The text belongs to the statement and lasts only until the next step. A NULL column
		// gives a null pointer, which MarkFolderBaseBackup turns down with -1.
		const auto *archived = reinterpret_cast<const char *>(sqlite3_column_text(stmt.get(), 0));
		if (MarkFolderBaseBackup(sharePath, entry, archived) != 0)
			VLOG_ERR("Fail to mark folder base backup");
	}
	if (rc != SQLITE_DONE) {
		VLOG_ERR("sqlite3_step: [%d] %s\n", rc, sqlite3_errmsg(db.get()));
		VLOG_ERR("Fail to check folder base backup");
	}
}

void CheckShareFolderBaseBackup(const char *share)
{
	char sharePath[kPathSize] = {};
	if (VEXOSharePathGet(share, sharePath, sizeof sharePath) != 0) {
		VLOG_ERR("Fail to get share path (%s)", share);
		return;
	}
	vexo::UniqueDir dir(::opendir(sharePath));
	if (!dir) {
		VLOG_ERR("Fail to open folder (%s) (%m)", sharePath);
		return;
	}
	while (const dirent *e = ::readdir(dir.get())) {
		if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
			continue;
		const std::string folder = std::string(sharePath) + "/" + e->d_name;
		struct stat st;
		// lstat, not stat, so a link to a folder is passed over like a plain file.
		if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
			continue;
		// A folder is taken up only when it holds both this file and the archive database below.
		if (VLIBCFileExist((folder + "/vexobkpinfo.db").c_str()) != 1)
			continue;
		const std::string db = folder + "/@app/_Vexo_NetShareArchive.db";
		if (VLIBCFileExist(db.c_str()) == 1)
			CheckArchiveDatabase(sharePath, e->d_name, db);
	}
}

int CheckFolderBaseBackup()
{
	List shares(VLIBCSzListAlloc(1024));
	if (!shares) {
		VLOG_ERR("Out of memory");
		return -1;
	}
	// The enumeration takes the address of the list pointer, so ownership is given up for the call
	// and taken back from raw before count is checked; the list is then freed on the failure path
	// too.
	VLIBSZLIST *raw = shares.release();
	const int count = VEXOShareEnum(&raw, VEXO_SHARE_TYPE_INTERNAL | VEXO_SHARE_TYPE_USB | VEXO_SHARE_TYPE_SATA |
						       VEXO_SHARE_TYPE_ENC_UNLOCKED);
	shares.reset(raw);
	if (count < 0) {
		VLOG_ERR("Fail to enum share folder");
		return -1;
	}
	for (int i = 0; i < shares->nItem; i++)
		CheckShareFolderBaseBackup(VLIBCSzListGet(shares.get(), i));
	return 0;
}

} // namespace

// Fails only when the share list cannot be built; trouble with a single share, database or row is
// logged and the result stays 0.
int UpdateFolderBaseMetadata()
{
	return vexo::guard(-1, [&] {
		if (CheckFolderBaseBackup() != 0) {
			VLOG_ERR("Fail to update folder base metadata");
			return -1;
		}
		return 0;
	});
}

// Swaps the volume part of the archived path for the backup folder. With "/volume1" as the volume,
// "/volume1/photo/2020" and entry "pc" lead to "pc/photo/2020/.MetaUpdate" below the share path.
int MarkFolderBaseBackup(const char *szSharePath, const char *szEntry, const char *szArchivedPath)
{
	return vexo::guard(-1, [&] {
		if (!szSharePath || !szEntry || !szArchivedPath) {
			VLOG_ERR("Invalid parameter");
			return -1;
		}
		char vol[kPathSize] = {};
		if (VEXOShareVolPathGet(szArchivedPath, vol, sizeof vol) != 0) {
			VLOG_ERR("Fail to invoke VEXOShareNamePathGet()");
			return -1;
		}
		const size_t volLength = std::strlen(vol);
		// The character after the prefix must be a slash, or "/volume1" would also match
		// "/volume10/photo".
		if (std::strncmp(szArchivedPath, vol, volLength) != 0 || szArchivedPath[volLength] != '/') {
			VLOG_ERR("Fail to invoke VEXOShareNamePathGet()");
			return -1;
		}
		const std::string relative = szArchivedPath + volLength + 1;
		// A path with a single component below the volume, such as "photo", gets no marker and
		// counts as success.
		if (relative.find('/') == std::string::npos)
			return 0;
		// This full path serves the log messages only; the opening goes component by component
		// through below.
		const std::string marker = std::string(szSharePath) + "/" + szEntry + "/" + relative + "/.MetaUpdate";
		// The names come from a database that backup clients write: each must be one plain name,
		// and none is followed through a link.
		const std::string below = std::string(szEntry) + "/" + relative;
		if (!PlainComponents(below)) {
			VLOG_ERR("Fail to invoke VLIBCFileTouch() (%s) (%d)(%s)", marker.c_str(), EINVAL,
				 std::strerror(EINVAL));
			return -1;
		}
		vexo::UniqueFd dir(::open(szSharePath, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
		size_t start = 0;
		// Each round opens the next component relative to the folder held so far and then replaces
		// it. A failed open leaves dir empty, which ends the loop and skips the marker.
		while (dir) {
			const size_t end = below.find('/', start);
			dir = OpenBelow(dir.get(), below.substr(start, end - start), false);
			if (end == std::string::npos)
				break;
			start = end + 1;
		}
		vexo::UniqueFd file = dir ? OpenBelow(dir.get(), ".MetaUpdate", true) : vexo::UniqueFd();
		struct stat st;
		if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
			// When something was opened but did not pass as a regular file, errno need not
			// describe that, so EEXIST is reported.
			const int err = file ? EEXIST : errno;
			VLOG_ERR("Fail to invoke VLIBCFileTouch() (%s) (%d)(%s)", marker.c_str(), err,
				 std::strerror(err));
			return -1;
		}
		// Set explicitly because the mode given at creation is cut by the umask, and a marker that
		// already existed keeps its old mode.
		if (::fchmod(file.get(), 0777) != 0) {
			const int err = errno;
			VLOG_ERR("Fail to invoke chmod() (%s) (%d)(%s)", marker.c_str(), err, std::strerror(err));
			return -1;
		}
		return 0;
	});
}
