// The lock that a running configuration restore holds, beside the system's named lock files:
// taken by the restore, probed by everything that must not run beside one.
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexobackup/import_task.hpp"

namespace {

const char kLockDir[] = "/tmp/lock";
const char kRestoreLock[] = "lock_confbkp_restore";

// Tries the restore lock in the given flock mode without waiting: 1 and the open lock file when
// had, 0 when a restore holds it, -1 when it cannot be had.
int try_restore_lock(int mode, vexo::UniqueFd &out)
{
	const vexo::UniqueFd dir = vexo::confbkp::open_owned_dir(kLockDir, 0755);
	if (!dir)
		return -1;
	vexo::UniqueFd fd(::openat(dir.get(), kRestoreLock, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
	struct stat st {};
	if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
		CONFBKP_ERR("open [%s/%s] failed, err=[%d/%m]", kLockDir, kRestoreLock, errno);
		return -1;
	}
	if (::flock(fd.get(), mode | LOCK_NB) != 0) {
		if (errno == EWOULDBLOCK)
			return 0;
		CONFBKP_ERR("flock [%s/%s] failed, err=[%d/%m]", kLockDir, kRestoreLock, errno);
		return -1;
	}
	out = std::move(fd);
	return 1;
}

} // namespace

namespace VEXO::Backup {

int RestoreLock::take()
{
	return vexo::guard(-1, [&] {
		release();
		vexo::UniqueFd fd;
		const int rc = try_restore_lock(LOCK_EX, fd);
		if (rc == 1)
			fd_ = fd.release();
		return rc;
	});
}

int RestoreLock::held()
{
	return vexo::guard(-1, [&] {
		// A shared probe: checks made at the same moment do not refuse each other.
		vexo::UniqueFd fd;
		const int rc = try_restore_lock(LOCK_SH, fd);
		return rc < 0 ? -1 : rc == 0;
	});
}

bool RestoreLock::keep_on_exec()
{
	if (fd_ < 0)
		return false;
	const int flags = ::fcntl(fd_, F_GETFD);
	return flags >= 0 && ::fcntl(fd_, F_SETFD, flags & ~FD_CLOEXEC) == 0;
}

void RestoreLock::release()
{
	// Closed, never unlocked: a copy that a forked restore holds keeps the lock.
	if (fd_ >= 0)
		::close(fd_);
	fd_ = -1;
}

} // namespace VEXO::Backup
