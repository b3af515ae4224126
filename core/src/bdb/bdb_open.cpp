#include <fcntl.h>
#include <new>
#include <unistd.h>

#include "bdb_internal.h"
#include "vexo/guard.hpp"

namespace {

// The flags dbopen acts on sensibly. A read-only open that would create or truncate is refused
// here: the DB library truncates a valid file before it fails on such flags, and reports others
// as EINVAL, which must not pass for a damaged file.
bool flags_usable(int flags)
{
	constexpr int kKnown = O_ACCMODE | O_CREAT | O_EXCL | O_TRUNC | O_NONBLOCK | O_SYNC | O_DSYNC |
			       O_NOFOLLOW | O_CLOEXEC | O_NOATIME | O_LARGEFILE;
	if ((flags & ~kKnown) != 0 || (flags & O_ACCMODE) == O_ACCMODE)
		return false;
	return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) == 0;
}

DB *open_btree(const char *szFile, int openFlags, int bDup)
{
	BTREEINFO info{};
	if (bDup == 1)
		info.flags = R_DUP;
	return dbopen(szFile, openFlags, 0666, DB_BTREE, &info);
}

// After an EINVAL: whether the file still opens read-only as a B-tree, in which case the DB
// library refused the flags or the duplicate-key choice, not the file.
bool opens_as_btree(const char *szFile)
{
	DB *db = open_btree(szFile, O_RDONLY, 0);
	if (db == nullptr)
		return false;
	db->close(db);
	return true;
}

} // namespace

extern "C" VLIBBDB *VLIBCBdbOpen(const char *szFile, int openFlags, int bDup)
{
	return vexo::guard<VLIBBDB *>(nullptr, [&]() -> VLIBBDB * {
		VCHECK_ARG(NULL != szFile, nullptr);
		VCHECK_ARG(flags_usable(openFlags), nullptr);

		auto *h = new (std::nothrow) VLIBBDB{nullptr, vexo::bdb::kStepNext};
		if (h == nullptr) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return nullptr;
		}
		errno = 0;
		h->db = open_btree(szFile, openFlags, bDup);
		if (h->db != nullptr)
			return h;

		const int err = errno;
		delete h;
		switch (err) {
		case ENOENT:
		case EACCES:
		case ENOSPC:
		case EIO:
		case EINTR:
			VERR(vexo::bdb::error_code(vexo::bdb::Call::Open, err));
			return nullptr;
		case EINVAL:
			if (opens_as_btree(szFile)) {
				VERR(VLIBC_ERR_BAD_PARAM);
				return nullptr;
			}
			::unlink(szFile);
			VLOG_ERR("[%s] format error, remove it.", szFile);
			VERR(VLIBC_ERR_DB_FORMAT);
			return nullptr;
		default:
			errno = err;
			VLOG(LOG_NOTICE, "errno=%d/%m, dbopen failed.", err);
			VERR(VLIBC_ERR_OPEN);
			return nullptr;
		}
	});
}
