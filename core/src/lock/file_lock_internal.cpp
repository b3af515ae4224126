#include "file_lock_internal.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vexo/file_lock.hpp"
#include "vexo/file_stamp.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/lock.h"

namespace vexo::file_lock {

namespace {

// Without the trailing slash, so that O_NOFOLLOW applies to the directory itself.
const char kLockDir[] = "/tmp/lock";

// The lock directory as the last full check left it, when that check found nothing to change.
// While the name shows the same stamp it is the same directory, not a link, and no entry of it
// was added, removed or replaced and neither its mode nor its owner changed, since each of these
// moves its change time on: every lock file is still the regular file the check found, and the
// check would find the same again.
bool g_checked = false;
FileStamp g_checked_stamp;

// Remembers the directory open at dir as checked when the check left it as it found it: mode
// 0755, owned by root, and last changed before now (a reading of the coarse clock taken before
// the check looked at it; a change within that tick could keep the stamp).
void remember_checked(int dir, const timespec &now)
{
	struct stat st;
	g_checked = ::fstat(dir, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & 07777) == 0755;
	if (g_checked)
		g_checked_stamp.remember(st);
	g_checked = g_checked && g_checked_stamp.settled(now);
}

} // namespace

Row g_table[] = {
	{"/tmp/lock/lock_vexoinfo", VLIBC_LOCK_VEXOINFO, -1, 0, 0},
	{"/tmp/lock/lock_pw", VLIBC_LOCK_PW, -1, 0, 0},
	{"/tmp/lock/lock_gr", VLIBC_LOCK_GR, -1, 0, 0},
	{"/tmp/lock/lock_rc", VLIBC_LOCK_RC, -1, 0, 0},
	{"/tmp/lock/lock_host", VLIBC_LOCK_HOST, -1, 0, 0},
	{"/tmp/lock/lock_smb", VLIBC_LOCK_SMB, -1, 0, 0},
	{"/tmp/lock/lock_exports", VLIBC_LOCK_EXPORTS, -1, 0, 0},
	{"/tmp/lock/lock_nw", VLIBC_LOCK_NW, -1, 0, 0},
	{"/tmp/lock/lock_apple", VLIBC_LOCK_APPLE, -1, 0, 0},
	{"/tmp/lock/lock_snmp", VLIBC_LOCK_SNMP, -1, 0, 0},
	{"/tmp/lock/lock_win", VLIBC_LOCK_WIN, -1, 0, 0},
	{"/tmp/lock/lock_tapebkp", VLIBC_LOCK_TAPEBKP, -1, 0, 0},
	{"/tmp/lock/lock_connect", VLIBC_LOCK_CONNECT, -1, 0, 0},
	{"/tmp/lock/lock_usbidmap", VLIBC_LOCK_USBIDMAP, -1, 0, 0},
	{"/tmp/lock/lock_duseruid", VLIBC_LOCK_DUSERUID, -1, 0, 0},
	{"/tmp/lock/lock_dusergid", VLIBC_LOCK_DUSERGID, -1, 0, 0},
	{"/tmp/lock/lock_fstab", VLIBC_LOCK_FSTAB, -1, 0, 0},
	{"/tmp/lock/lock_hotswap", VLIBC_LOCK_HOTSWAP, -1, 0, 0},
	{"/tmp/lock/lock_space", VLIBC_LOCK_SPACE, -1, 0, 0},
	{"/tmp/lock/lock_ttys1", VLIBC_LOCK_TTYS1, -1, 0, 0},
	{"/tmp/lock/lock_srvmgr", VLIBC_LOCK_SRVMGR, -1, 0, 0},
	{"/tmp/lock/lock_vexomount", VLIBC_LOCK_VEXOMOUNT, -1, 0, 0},
	{"/tmp/lock/lock_lunbkptask", VLIBC_LOCK_LUNBKPTASK, -1, 0, 0},
	{"/tmp/lock/lock_lunbkp_env", VLIBC_LOCK_LUNBKP_ENV, -1, 0, 0},
	{"/tmp/lock/lock_pkg", VLIBC_LOCK_PKG, -1, 0, 0},
	{"/tmp/lock/lock_ftp_currlog", VLIBC_LOCK_FTP_CURRLOG, -1, 0, 0},
	{"/tmp/lock/lock_sshd_refernce", VLIBC_LOCK_SSHD_REFERNCE, -1, 0, 0},
	{"/tmp/lock/lock_sftp_currlog", VLIBC_LOCK_SFTP_CURRLOG, -1, 0, 0},
	{nullptr, 0, -1, 0, 0},
};

// The lock files are created by root in a world-writable /tmp: the directory must be a real
// directory owned by root (never a link someone planted, whose target root would then chmod
// and fill), and no lock file is created or opened through a symbolic link.
int check_dir()
{
	g_checked = false;
	timespec now{};
	::clock_gettime(CLOCK_REALTIME_COARSE, &now);
	::mkdir(kLockDir, 0700); // an existing one is fine; the checks below decide
	UniqueFd dir(::open(kLockDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
	struct stat st;
	if (!dir || ::fstat(dir.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != 0) {
		VERR(VLIBC_ERR_LOCK_DIR);
		return -1;
	}
	// Readable by everyone, so that processes of other users can take shared locks; a
	// caller that is not the owner cannot change it and need not. Left alone when it is so
	// already, so that its change time tells a later check that nothing happened to it.
	if ((st.st_mode & 07777) != 0755)
		::fchmod(dir.get(), 0755);

	bool made = false;
	for (const Row *r = g_table; r->bit; r++) {
		if (::lstat(r->path, &st) == 0 && S_ISREG(st.st_mode))
			continue;
		// Non-blocking, so that a FIFO left at the name fails instead of hanging.
		UniqueFd f(::open(r->path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
		if (!f) {
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		made = true;
	}
	if (!made)
		remember_checked(dir.get(), now);
	return 0;
}

int check_dir_if_changed()
{
	struct stat st;
	if (g_checked && ::lstat(kLockDir, &st) == 0 && S_ISDIR(st.st_mode) && g_checked_stamp.same(st))
		return 0;
	return check_dir();
}

bool Pacer::next()
{
	if (timeout_ == 0)
		return false;
	counter_ += 5;
	if (timeout_ != -1 && counter_ > 100LL * timeout_)
		return false;
	struct timespec left = {0, 50 * 1000 * 1000};
	while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
	}
	return true;
}

int unlock_and_close(int fd)
{
	int rc = 0;
	if (::flock(fd, LOCK_UN) != 0) {
		VERR(VLIBC_ERR_UNLOCK);
		rc = -1;
	}
	if (::close(fd) != 0 && rc == 0) {
		VERR(VLIBC_ERR_CLOSE);
		rc = -1;
	}
	return rc;
}

} // namespace vexo::file_lock

namespace vexo {

int file_lock_close_all()
{
	int rc = 0;
	for (file_lock::Row *r = file_lock::g_table; r->bit; r++) {
		if (r->fd >= 0 && ::close(r->fd) != 0) {
			VERR(VLIBC_ERR_CLOSE);
			rc = -1;
		}
		r->fd = -1;
		r->count = 0;
	}
	return rc;
}

} // namespace vexo
