/*
 * Stores share records together with smb.conf, copies records and finds key files. store() holds
 * the share lock from before the database is opened until after it is closed, so other holders of
 * the lock do not see the database and smb.conf half changed. Upper-case names serve as keys in
 * its rename check and as key file names, so names that differ only in case meet there.
 */
#include "share/share_internal.h"

#include <cstdio>
#include <memory>
#include <sys/stat.h>

#include "journal/journal.h"

#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/lock.h"
#include "vexocore/unicode.h"

namespace vexo::os::share {

namespace {

// Empty when the conversion fails; store() refuses a rename to such a key.
std::string upper(const char *name)
{
	char buf[512];
	if (VLIBCUnicodeUTF8StrUpper(name, buf, sizeof buf) < 0)
		return "";
	return buf;
}

} // namespace

int store(const char *oldName, const VEXOSHARE *rec, const VEXOSHARE *previous)
{
	if (VLIBCFileLock(VLIBC_LOCK_SMB | VLIBC_LOCK_EX_NB, 5) != 0) {
		VERR(VLIBC_ERR_LOCK);
		return -1;
	}
	int ret = -1;
	if (VEXOSHAREDB *db = VEXOShareDBOpen()) {
		const std::string key = upper(rec->name);
		bool taken = false;
		// A rename from docs to Docs keeps the key DOCS and skips this check, which would
		// otherwise find the share itself. The key length passed on counts the terminator, so DOCS
		// is 5.
		if (oldName && key != upper(oldName)) {
			taken = key.empty() || VEXOShareDBCheckExists(db, key.c_str(), static_cast<int>(key.size()) + 1,
								   nullptr, 0) == 1;
			if (taken)
				VERR(VEXOOS_ERR_SHARE_EXISTS);
		}
		if (!taken && VEXOShareDBSet(db, oldName, rec) == 0) {
			if (VEXOShareDBDump(db) == 0) {
				ret = 0;
			} else {
				// smb.conf stays as it was: so does the database.
				const int code = VLIBCErrGet();
				// The error code is saved first because these calls may replace it. After a rename
				// from a to b, the entry b is overwritten with the previous record of a.
				if (previous)
					VEXOShareDBSet(db, rec->name, previous);
				else
					VEXOShareDBDelete(db, rec->name);
				VERR(code);
			}
		}
		VEXOShareDBClose(db);
	} else if (VLIBCErrGet() != VLIBC_ERR_NO_MEMORY) {
		// An out-of-memory code from the open is left standing; other failures are reported as an
		// open error.
		VERR(VLIBC_ERR_OPEN);
	}
	VLIBCFileUnlock(VLIBC_LOCK_SMB);
	return ret;
}

VEXOSHARE *copy_with(const VEXOSHARE *rec, const char *name, const char *path)
{
	VEXOSHARE t = *rec;
	if (name)
		t.name = const_cast<char *>(name);
	if (path)
		t.path = const_cast<char *>(path);
	return VEXOShareAlloc(&t);
}

std::string key_dir(bool autoDecrypt)
{
	return autoDecrypt ? "/var/lib/vexoos/share_keys/auto" : "/var/lib/vexoos/share_keys";
}

std::string key_path(const VEXOSHARE *share, bool autoDecrypt)
{
	if (!share || !share->name || VEXOShareNameCheck(share->name) != 1) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return "";
	}
	return key_dir(autoDecrypt) + "/" + upper(share->name) + ".key";
}

int key_file_get(const char *fn, const VEXOSHARE *share, char *szBuf, int size, bool autoDecrypt)
{
	if (const int code = vexo::os::enter(fn, {vexo::os::arg(share ? share->name : nullptr), std::to_string(size)})) {
		VERR(code);
		return -1;
	}
	VCHECK_PARAM(share && szBuf && size > 0, -1);
	const std::string path = key_path(share, autoDecrypt);
	if (path.empty())
		return -1;
	struct stat st {};
	if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
		VERR(VEXOOS_ERR_SHARE_NO_KEY);
		return -1;
	}
	// The terminator needs a byte too: /var/lib/vexoos/share_keys/DOCS.key has 35 characters, so
	// size must be at least 36. A cut-off path is not returned.
	if (path.size() >= static_cast<std::size_t>(size)) {
		VERR(VLIBC_ERR_BUF_TOO_SMALL);
		return -1;
	}
	std::snprintf(szBuf, static_cast<std::size_t>(size), "%s", path.c_str());
	return 0;
}

} // namespace vexo::os::share
