/*
 * Renames a share and, when its folder carries the share's name, the folder with it. Folders move
 * first and the record is stored last, so a failed store is answered by renaming the folders back.
 * The old record is kept throughout, as the source of the paths and for store() to restore.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "journal/journal.h"
#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

namespace {

// Moves folder from to to when from exists; a taken target fails. true or false (error set).
bool move_folder(const std::string &from, const std::string &to)
{
	struct stat st {};
	// A source that lstat cannot reach counts as nothing to move, and the rename goes on.
	if (::lstat(from.c_str(), &st) != 0)
		return true;
	// rename() would silently replace an empty folder, so a taken target is refused first. Paths
	// that differ only in case pass, since both may name the same folder.
	if (from != to && ::lstat(to.c_str(), &st) == 0 && ::strcasecmp(from.c_str(), to.c_str()) != 0) {
		VERR(VEXOOS_ERR_SHARE_FOLDER);
		return false;
	}
	if (::rename(from.c_str(), to.c_str()) != 0) {
		VERR(VEXOOS_ERR_SHARE_FOLDER);
		return false;
	}
	return true;
}

} // namespace

extern "C" int VEXOShareRename(const char *szOld, const char *szNew)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOShareRename", {vexo::os::arg(szOld), vexo::os::arg(szNew)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(szOld && szNew, -1);
		if (VEXOShareNameCheck(szNew) != 1) {
			VERR(VEXOOS_ERR_SHARE_NAME);
			return -1;
		}
		VEXOSHARE *old = nullptr;
		if (VEXOShareGet(szOld, &old) != 0) {
			VEXOShareFree(old);
			return -1;
		}
		std::string path = old->path;
		const std::size_t slash = path.rfind('/');
		// For share docs renamed to work, /volume1/docs becomes /volume1/work, but a share docs
		// kept at /volume1/data keeps its path and no folder moves. The comparison is
		// case-sensitive.
		const bool named = slash != std::string::npos && path.compare(slash + 1, std::string::npos, old->name) == 0;
		const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
		if (named)
			path = parent + "/" + szNew;
		VEXOSHARE *rec = vexo::os::share::copy_with(old, szNew, path.c_str());
		bool ok = rec != nullptr;
		bool moved = false;
		if (ok && named) {
			ok = move_folder(old->path, path);
			moved = ok;
			if (ok && (old->status & VEXO_SHARE_ENCRYPTED))
				ok = move_folder(parent + "/@" + old->name + "@", parent + "/@" + szNew + "@");
		}
		if (ok)
			ok = vexo::os::share::store(old->name, rec, old) == 0;
		if (!ok && moved) { // the record stays: so does its folder
			::rename(path.c_str(), old->path);
			if (old->status & VEXO_SHARE_ENCRYPTED)
				::rename((parent + "/@" + szNew + "@").c_str(), (parent + "/@" + old->name + "@").c_str());
		}
		VEXOShareFree(rec);
		VEXOShareFree(old);
		return ok ? 0 : -1;
	});
}
