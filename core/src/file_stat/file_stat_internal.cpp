/*
 * Fills an extended stat record from the vendor system call, or from statx where the kernel lacks
 * that call. ext_stat drives it: raw_stat zeroes the record and picks the source, then ext_stat
 * mends the archive word and a missing creation time. Failures travel up as -1 with errno set, and
 * ext_stat alone turns them into a library error.
 */
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "file_stat_internal.h"
#include "vexo/unique_fd.hpp"
#include "vexo/vendor_syscall.hpp"
#include "vexocore/diag.h"
#include "vexocore/unicode.h"

namespace vexo::filestat {

namespace {

long kernel_stat(Kind kind, const char *path, int fd, int flags, VEXOSTAT *pSt)
{
	auto rec = reinterpret_cast<long>(pSt);
	switch (kind) {
	case Kind::Stat: return vendor_syscall(kSysVexoStat, reinterpret_cast<long>(path), flags, rec);
	case Kind::LStat: return vendor_syscall(kSysVexoLStat, reinterpret_cast<long>(path), flags, rec);
	case Kind::FStat: break;
	}
	return vendor_syscall(kSysVexoFStat, fd, flags, rec);
}

// The path whose last component is the entry of its directory equal to path's last component
// without case; false (errno ENOENT) when there is none.
bool caseless_path(const char *path, std::string &out)
{
	const char *slash = std::strrchr(path, '/');
	const char *name = slash ? slash + 1 : path;
	// "/a/B" gives the directory "/a", "/B" gives "/" and "B" gives ".".
	std::string dir = !slash ? "." : slash == path ? "/" : std::string(path, slash);
	// A path that ends in a slash has an empty name, so nothing is opened and the answer is
	// ENOENT.
	UniqueDir d(*name ? ::opendir(dir.c_str()) : nullptr);
	if (d) {
		while (dirent *e = ::readdir(d.get()))
			if (VLIBCUnicodeUTF8StrCaseCmp(name, e->d_name) == 0) {
				out.assign(path, static_cast<std::size_t>(name - path));
				out += e->d_name;
				return true;
			}
	}
	errno = ENOENT;
	return false;
}

VEXOSTAT_TIME to_time(const struct statx_timestamp &t)
{
	return {t.tv_sec, t.tv_nsec};
}

// The same record from statx, for a kernel without the extended call.
int host_stat(Kind kind, const char *path, int fd, int flags, VEXOSTAT *pSt)
{
	const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
	const int at = kind == Kind::LStat ? AT_SYMLINK_NOFOLLOW : 0;
	struct statx sx {};
	int rc;
	if (kind == Kind::FStat) {
		// With AT_EMPTY_PATH the empty name means the descriptor itself.
		rc = ::statx(fd, "", AT_EMPTY_PATH, mask, &sx);
	} else {
		rc = ::statx(AT_FDCWD, path, at, mask, &sx);
		std::string found;
		// The exact name has been tried first; the directory is searched only when that name does
		// not exist.
		if (rc != 0 && errno == ENOENT && (flags & VEXOST_IS_CASELESS))
			rc = caseless_path(path, found) ? ::statx(AT_FDCWD, found.c_str(), at, mask, &sx) : -1;
	}
	if (rc != 0)
		return -1;
	if (flags & VEXOST_BASIC) {
		pSt->st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
		pSt->st_ino = sx.stx_ino;
		pSt->st_mode = sx.stx_mode;
		pSt->st_nlink = sx.stx_nlink;
		pSt->st_uid = sx.stx_uid;
		pSt->st_gid = sx.stx_gid;
		pSt->st_rdev = makedev(sx.stx_rdev_major, sx.stx_rdev_minor);
		pSt->st_size = static_cast<int64_t>(sx.stx_size);
		pSt->st_blocks = static_cast<int64_t>(sx.stx_blocks);
		pSt->st_blksize = sx.stx_blksize;
		pSt->st_atim = to_time(sx.stx_atime);
		pSt->st_mtim = to_time(sx.stx_mtime);
		pSt->st_ctim = to_time(sx.stx_ctime);
	}
	// Without a birth time st_crtim stays 0 from raw_stat, which ext_stat then takes as unset.
	if ((flags & VEXOST_CREATE_TIME) && (sx.stx_mask & STATX_BTIME))
		pSt->st_crtim = to_time(sx.stx_btime);
	return 0;
}

int raw_stat(Kind kind, const char *path, int fd, int flags, VEXOSTAT *pSt)
{
	// Fields that no source fills must read as 0, since the unset test depends on it.
	std::memset(pSt, 0, sizeof *pSt);
	if (kernel_stat(kind, path, fd, flags, pSt) >= 0)
		return 0;
	// Only ENOSYS leads to statx; another error is the final answer.
	return errno == ENOSYS ? host_stat(kind, path, fd, flags, pSt) : -1;
}

// Equal times give false, so on a tie earliest keeps the candidate it has.
bool before(const VEXOSTAT_TIME &a, const VEXOSTAT_TIME &b)
{
	return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool unset(const VEXOSTAT_TIME &t)
{
	return t.tv_sec == 0 || t.tv_sec == -1;
}

// The earliest of the access, modification and change times; an unset access time does not
// count.
VEXOSTAT_TIME earliest(const VEXOSTAT &t)
{
	const VEXOSTAT_TIME *e = &t.st_atim;
	if (before(t.st_mtim, *e))
		e = &t.st_mtim;
	if (before(t.st_ctim, *e))
		e = &t.st_ctim;
	// With access 0, modification 500 and change 400, the access time comes out smallest but is
	// unset, so 400 is taken.
	if (e == &t.st_atim && unset(*e))
		e = before(t.st_ctim, t.st_mtim) ? &t.st_ctim : &t.st_mtim;
	return *e;
}

} // namespace

int ext_stat(Kind kind, const char *path, int fd, int flags, VEXOSTAT *pSt, const VEXOSTAT *pKnown)
{
	if (raw_stat(kind, path, fd, flags, pSt) != 0) {
		VERR(VLIBC_ERR_READ);
		return -1;
	}
	if ((flags & VEXOST_ARCHIVE) && !(pSt->st_archive & VEXOST_ARCHIVE_VALID))
		pSt->st_archive &= ~static_cast<uint32_t>(VEXOST_ARCHIVE_BITS);
	if ((flags & VEXOST_CREATE_TIME) && unset(pSt->st_crtim)) {
		const VEXOSTAT *times = (flags & VEXOST_BASIC) ? pSt : pKnown;
		VEXOSTAT second;
		if (!times) {
			// Goes into a second record because raw_stat zeroes its target, which would wipe the
			// fields already in pSt.
			if (raw_stat(kind, path, fd, VEXOST_BASIC | (flags & VEXOST_IS_CASELESS), &second) != 0) {
				VERR(VLIBC_ERR_READ);
				return -1;
			}
			times = &second;
		}
		pSt->st_crtim = earliest(*times);
	}
	return 0;
}

} // namespace vexo::filestat
