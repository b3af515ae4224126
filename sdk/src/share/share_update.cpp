/*
 * Replaces the stored record of an existing share after checking what may change. The flow is
 * load, validate, compare, run the PRE plugins, store under the lock, follow-up work, then the
 * POST plugins. The path and the encryption setting must stay as stored. The error left for the
 * caller is the one from storing, whatever the later steps do.
 */
#include <cstring>
#include <memory>

#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexosdk/findex.h"

namespace {

using ShareOwner = std::unique_ptr<VEXOSHARE, decltype(&VEXOShareFree)>;
using vexo::share::ErrorState;

// Stores the record and regenerates smb.conf from the database under one exclusive hold of the
// share lock, so that a reader never finds the two apart: when the regeneration fails, the
// stored record goes back and the file, which the generator leaves as it was, still matches.
int store(const VEXOSHARE *stored, const VEXOSHARE *share)
{
	vexo::share::SharedLock lock(true);
	if (!lock.ok())
		return -1;
	std::unique_ptr<VEXOSHAREDB, decltype(&VEXOShareDBClose)> db(VEXOShareDBOpen(), VEXOShareDBClose);
	if (!db) {
		vexo::share::fail_as(VLIBC_ERR_OPEN, VEXO_SRC_FILE, __LINE__);
		return -1;
	}
	int ret = VEXOShareDBSet(db.get(), share->name, share);
	if (ret == 0 && VEXOShareDBDump(db.get()) != 0) {
		// Keeps the error of the failed regeneration, which the logging and the rollback below
		// could overwrite.
		const ErrorState failed;
		VLOG_ERR("Failed to regenerate smb.conf, put back the record of [%s]" VERR_FMT, share->name, VERR_ARGS);
		if (VEXOShareDBSet(db.get(), share->name, stored) != 0)
			VLOG_ERR("Failed to put back the record of [%s]" VERR_FMT, share->name, VERR_ARGS);
		failed.restore();
		ret = -1;
	}
	// The lock is released by hand below, so the database has to be closed by hand first to stay
	// within it.
	db.reset();
	// Released explicitly because its result counts: a failure here makes the whole call return
	// -1.
	if (lock.release() != 0)
		ret = -1;
	return ret;
}

} // namespace

extern "C" int VEXOShareUpdate(VEXOSHARE *share)
{
	return vexo::guard(-1, [&] {
		if (!share || !share->name || !share->path) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		VEXOSHARE *raw = nullptr;
		if (VEXOShareGet(share->name, &raw) != 0)
			return -1;
		// Frees the loaded record on every return below.
		const ShareOwner stored(raw, VEXOShareFree);
		// Alters the caller's record before the checks and the comparison, so the media index flag
		// cannot be cleared on a default media share.
		if (VEXOShareIsDefaultMediaShare(share->name))
			share->status |= VEXO_SHARE_MEDIA_INDEX;
		if (VEXOShareValidate(share) != 0)
			return -1;
		// An update cannot move a share to another path.
		if (!stored->path || std::strcmp(stored->path, share->path) != 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		int oldIndex = 0, newIndex = 0, oldEnc = 0, newEnc = 0;
		if (VLIBShareFileIndexStatusGet(stored.get(), &oldIndex) != 0 ||
		    VLIBShareFileIndexStatusGet(share, &newIndex) != 0 || VLIBShareIsEncryptionGet(stored.get(), &oldEnc) != 0 ||
		    VLIBShareIsEncryptionGet(share, &newEnc) != 0) {
			VLOG_ERR("Can't get share status.");
			return -1;
		}
		// Space matters only when indexing is being switched on. A full volume (0) is reported as
		// a write error; a negative answer just fails.
		if (!oldIndex && newIndex) {
			const int room = VEXOFindexIsSpaceEnough(share->path);
			if (room < 0)
				return -1;
			if (room == 0) {
				VERR(VLIBC_ERR_WRITE);
				return -1;
			}
		}
		if (oldEnc != newEnc) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		// Nothing changed, so the plugins, the lock and the follow-up work are skipped. This comes
		// after the checks, so an invalid record fails even when it is unchanged.
		if (VEXOShareRecordEqual(stored.get(), share))
			return 0;
		// Drops the index before the record is stored; the post action asks for the drop again
		// once storing succeeded.
		if (oldIndex && !newIndex)
			VEXOShareFindexSet(2 /* drop */, stored->name);

		VEXO_PLUGIN_HANDLE *plugins = nullptr;
		int ret = -1;
		if (VEXOShareSetPluginInit(&plugins) == 0) {
			// A failing PRE plugin is only logged and does not stop the update.
			if (VEXOShareSetPluginRun(SDK_PLUGIN_PRE, plugins, stored.get(), share, 0) != 0)
				VLOG_ERR("Fail to execute share plugin (PRE)");
			ret = store(stored.get(), share);
		}
		// Captures the error state left by storing, before the follow-up work and plugins can
		// change it.
		const ErrorState after;
		if (ret == 0)
			VEXOShareUpdatePostAction(stored.get(), share);
		if (plugins) {
			// Also runs when storing failed, with -1 as the result, so plugins that saw PRE learn
			// the outcome.
			if (VEXOShareSetPluginRun(SDK_PLUGIN_POST, plugins, stored.get(), share, ret == 0 ? 0 : -1) != 0)
				VLOG_ERR("Fail to execute share plugin (POST)");
			VEXOPluginExit(plugins);
		}
		after.restore();
		return ret;
	});
}
