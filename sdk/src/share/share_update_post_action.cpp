/*
 * Brings what depends on a share record into line once the new record is stored: the rights map,
 * the S2S watch and the file index. A failed map or S2S step is logged and the next one still
 * runs. The function returns nothing, so these failures do not undo the stored record.
 */
#include <climits>
#include <unistd.h>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexosdk/findex.h"
#include "vexosdk/share.h"

extern "C" void VEXOShareUpdatePostAction(const VEXOSHARE *oldShare, const VEXOSHARE *newShare)
{
	vexo::guard_void([&] {
		int oldIndex = 0, newIndex = 0, oldAcl = 0, newAcl = 0;
		// Without all four flags the change cannot be judged, so none of the steps run.
		if (VLIBShareFileIndexStatusGet(oldShare, &oldIndex) != 0 || VLIBShareFileIndexStatusGet(newShare, &newIndex) != 0 ||
		    VLIBShareACLStatusGet(oldShare, &oldAcl) != 0 || VLIBShareACLStatusGet(newShare, &newAcl) != 0) {
			VLOG_ERR("Can't get share status.");
			return;
		}
		if (VEXOShareMapSet(oldShare->name, newShare, nullptr) != 0)
			VLOG_ERR("Failed to set share right map: old name: %s, new name: %s, errno=0x%04X", oldShare->name,
				 newShare->name, VLIBCErrGet());
		if (VEXOBackupS2SWatchedShareUpdate(oldShare, newShare) != 0)
			VLOG_ERR("Failed to update S2S watched share. remove share:[%s], add share:[%s]", oldShare->name,
				 newShare->name);
		// Old and new index flags choose the step: 1 to 0 drops, 0 to 1 creates, 1 to 1 checks
		// that the database exists, and 0 to 0 does nothing.
		if (oldIndex && !newIndex) {
			VEXOShareFindexSet(2 /* drop */, oldShare->name);
		} else if (!oldIndex && newIndex) {
			VEXOShareFindexSet(1 /* create */, newShare->name);
		} else if (oldIndex && newIndex) {
			// An index that went missing is made again.
			char db[PATH_MAX];
			// The path is used only when its lookup returned more than 0.
			if (VEXOShareFindexDBPathGet(newShare->name, db, sizeof db) > 0 && access(db, F_OK) != 0)
				VEXOShareFindexSet(1 /* create */, newShare->name);
		}
	});
}
