// The cluster lock files under "/tmp/ha/".
#include "vexohacore/ha_file_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hacore_internal.h"
#include "vexocore/diag.h"
#include "vexohacore/ha_const.h"

// Gives processes on this node mutual exclusion through flock on one file per lock type. The table
// ties each type to its path and to the open file that carries the lock: HAFileLock opens the file
// and keeps it in the row, and HAFileUnlock closes it and empties the row. A row's fp is therefore
// null unless this process holds the lock or is trying for it, and a release has to come from the
// process that took it.
HA_FILE_LOCK_ENTRY rgshalckList[HA_FILE_LOCK_COUNT] = {
	{nullptr, HA_FILE_LOCK_SPACE, "/tmp/ha/.ha.space.lock"},
	{nullptr, HA_FILE_LOCK_INFOSET, "/tmp/ha/.ha.infoset.lock"},
	{nullptr, HA_FILE_LOCK_UPGRADE, "/tmp/ha/.ha.upgrade.lock"},
	{nullptr, HA_FILE_LOCK_TOUCH_DB, "/tmp/ha/.ha.touch.db.lock"},
	{nullptr, HA_FILE_LOCK_VEXOLOG_SEND, "/tmp/ha/.ha.vexolog.send.lock"},
	{nullptr, HA_FILE_LOCK_SPACE_CHECK_TASK, "/tmp/ha/.ha.space.check.task.lock"},
	{nullptr, HA_FILE_LOCK_LOAD_OVERVIEW, "/tmp/ha/.ha.load_overview.lock"},
	{nullptr, HA_FILE_LOCK_LOAD_SPACE, "/tmp/ha/.ha.load_space.lock"},
	{nullptr, HA_FILE_LOCK_CRM_OPERATION, "/tmp/ha/.ha.crm_operation.lock"},
	{nullptr, HA_FILE_LOCK_DISK_INFO, "/tmp/ha/.ha.disk_info.lock"},
};

// Searches by type, so the order of the table's rows need not follow the type numbers.
int HAFindLockType(HA_FILE_LOCK_TYPE type)
{
	for (int i = 0; i < HA_FILE_LOCK_COUNT; i++)
		if (rgshalckList[i].type == type)
			return i;
	return -1;
}

namespace {

// Checks the range while the type is still a plain int, before it is cast to the enumeration.
int row_of(int type)
{
	if (type < 0 || type >= HA_FILE_LOCK_COUNT)
		return -1;
	return HAFindLockType(static_cast<HA_FILE_LOCK_TYPE>(type));
}

} // namespace

extern "C" int HAFileLock(int type, int timeout)
{
	const int row = row_of(type);
	if (row < 0) {
		VLOG_ERR("Error file lock type : %d", type);
		return -1;
	}
	HA_FILE_LOCK_ENTRY &e = rgshalckList[row];
	// A second take in the same process would replace the open file that holds the lock:
	// refuse it and keep the lock as it is.
	if (e.fp != nullptr) {
		VLOG_ERR("lock %d is held by this process already", type);
		return -1;
	}
	// An existing directory is the normal case. Another failure is only logged, since the check
	// below decides whether to go on.
	if (::mkdir(HA_TMP_DIR, 0755) != 0 && errno != EEXIST)
		VLOG_ERR("mkdir failed %s", std::strerror(errno));
	if (!hacore::ha_tmp_dir_ok()) {
		VLOG_ERR("%s is not a directory of root", HA_TMP_DIR);
		return -1;
	}
	// Root creates and truncates the file in a world-writable tree: never through a link.
	const int fd = ::open(e.szPath, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
	std::FILE *fp = fd >= 0 ? ::fdopen(fd, "w+") : nullptr;
	if (fp == nullptr) {
		// A failed fdopen leaves the descriptor open, so it is closed here; close may change
		// errno, which the %m of the log line still needs.
		const int err = errno;
		if (fd >= 0)
			::close(fd);
		errno = err;
		VLOG_ERR("failed to fopen %s, errno=%m", e.szPath);
		return -1;
	}
	e.fp = fp;
	// One try more than the timeout, with a second's sleep after each failed one: timeout 10 gives
	// 11 tries over about 11 seconds, and 0 or less gives a single try.
	const int tries = (timeout > 0 ? timeout : 0) + 1;
	for (int i = 0; i < tries; i++) {
		if (::flock(::fileno(fp), LOCK_EX | LOCK_NB) == 0)
			return 0;
		::sleep(1);
	}
	std::fclose(fp);
	e.fp = nullptr;
	return -1;
}

// Answers -1 when this process does not have the lock.
extern "C" int HAFileUnlock(int type)
{
	const int row = row_of(type);
	if (row < 0) {
		VLOG_ERR("Error file lock type : %d", type);
		return -1;
	}
	HA_FILE_LOCK_ENTRY &e = rgshalckList[row];
	if (e.fp == nullptr)
		return -1;
	if (::flock(::fileno(e.fp), LOCK_UN) != 0)
		VLOG_ERR("failed to unlock, errno=%m");
	// Closing the file also drops the lock, so a failed LOCK_UN is only logged. The file stays on
	// disk, so that later takers lock the same one.
	std::fclose(e.fp);
	e.fp = nullptr;
	return 0;
}
