#define VEXO_LOG_NAME "user_internal.cpp"
// The user index handle that a process keeps between lookups: reused while its four files are
// the ones it was opened on, and checked against the sources at every lookup as an open checks
// it.
#include "user/user_internal.h"

#include <algorithm>
#include <ctime>
#include <iterator>
#include <mutex>
#include <sys/stat.h>

#include "vexo/file_stamp.hpp"
#include "vexocore/diag.h"
#include "vexocore/lock.h"

namespace vexo::account {

namespace {

// The user index handle kept between lookups, with the stamps its four files had before it was
// opened and the effective uid it was opened under. Guarded by g_kept_lock, which is held for
// the whole of a lookup: a handle of the DB library serves one thread at a time.
struct KeptIndex {
	VEXO_USER_DB *db = nullptr;
	uid_t euid = 0;
	FileStamp stamps[4];
	// Closed at the end of the process: the DB library's own blocks are known to it only.
	~KeptIndex() { VEXOUserDbClose(db); }
};

std::mutex g_kept_lock;
KeptIndex g_kept;
thread_local bool t_in_lookup = false; // a lookup inside a lookup opens its own handle

// The stamps of the four index files; true when all are regular files that last changed
// before this call, so that a handle opened after it may be trusted while they stay the same.
bool stamp_index(FileStamp (&stamps)[4])
{
	timespec now{};
	::clock_gettime(CLOCK_REALTIME_COARSE, &now);
	bool settled = true;
	for (int i = 0; i < 4; i++) {
		struct stat st {};
		stamps[i] = FileStamp{};
		if (::lstat(kUserFiles[i], &st) != 0 || !S_ISREG(st.st_mode)) {
			settled = false;
			continue;
		}
		stamps[i].remember(st);
		settled = settled && stamps[i].settled(now);
	}
	return settled;
}

// The kept handle when its files are still the ones it was opened on, checked against the
// sources as an open checks it; null otherwise (a stale handle is closed). *keep tells
// whether the handle may be kept again after the lookup: not when the check replaced it.
VEXO_USER_DB *reuse_kept(bool *keep)
{
	VEXO_USER_DB *db = g_kept.db;
	g_kept.db = nullptr;
	if (!db)
		return nullptr;
	bool same = g_kept.euid == ::geteuid();
	struct stat st[4] {};
	for (int i = 0; same && i < 4; i++)
		same = ::lstat(kUserFiles[i], &st[i]) == 0 && g_kept.stamps[i].same(st[i]);
	if (!same) {
		VEXOUserDbClose(db);
		return nullptr;
	}
	// The check an open makes, its health test on these same looks at the four files: the
	// files are the four of the health list, in its order.
	bool healthy = true;
	for (int i = 0; healthy && i < 4; i++)
		healthy = index_file_healthy(kUserFiles[i], st[i]);
	VEXO_USER_DB *const opened = db;
	{
		RootSection root;
		check_index(
			&db, [healthy](VEXO_USER_DB **ppDb) { return user_index_check(ppDb, healthy); },
			"VEXOUserDbCheckAndRebuild", VEXO_SRC_FILE, __LINE__);
	}
	*keep = db == opened;
	return db;
}

} // namespace

int with_user_index(const std::function<int(VEXO_USER_DB *)> &fn, const char *file, int line)
{
	if (VLIBCFileLock(VLIBC_LOCK_PW | VLIBC_LOCK_SH_NB, 5) < 0) {
		VLIBCErrSetEx(VLIBC_ERR_LOCK, file, line);
		return -1;
	}
	int r = -1;
	{
		const bool nested = t_in_lookup;
		std::unique_lock<std::mutex> hold(g_kept_lock, std::defer_lock);
		if (!nested)
			hold.lock();
		bool keep = false;
		VEXO_USER_DB *db = nested ? nullptr : reuse_kept(&keep);
		if (!db) {
			FileStamp stamps[4];
			keep = !nested && stamp_index(stamps);
			db = VEXOUserDbOpen();
			if (keep) {
				std::copy(std::begin(stamps), std::end(stamps), std::begin(g_kept.stamps));
				g_kept.euid = ::geteuid();
			}
		}
		if (db) {
			t_in_lookup = true;
			r = fn(db);
			t_in_lookup = nested;
			if (keep)
				g_kept.db = db;
			else
				VEXOUserDbClose(db);
		} else {
			fail_as(VLIBC_ERR_OPEN, file, line);
		}
	}
	if (VLIBCFileUnlock(VLIBC_LOCK_PW) < 0) {
		VLIBCErrSetEx(VLIBC_ERR_UNLOCK, file, line);
		return -1;
	}
	return r;
}

} // namespace vexo::account
