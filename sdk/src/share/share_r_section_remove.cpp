/*
 * Removes reserved sections from smb.conf and returns how many were really removed. Names of other
 * sections are logged and skipped, so that ordinary shares cannot be deleted this way.
 */
#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VEXOShareRSectionRemove(const char **sections, int count)
{
	return vexo::guard(-1, [&] {
		if (!sections || count <= 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		int removed = 0;
		for (int i = 0; i < count; i++) {
			const char *name = sections[i];
			// A null name yields -1 here and is skipped as well.
			if (VEXOShareSectionTypeGet(name) != 1) {
				VLOG(LOG_WARNING, "[%s] is not a reserved section", name ? name : "(null)");
				continue;
			}
			const int r = VLIBCFileRemoveSection("/usr/vexo/etc/smb.conf", name);
			if (r < 0) {
				VLOG_ERR("Failed to VLIBCFileRemoveSection.[%s][%s]" VERR_FMT, "/usr/vexo/etc/smb.conf", name,
					 VERR_ARGS);
				// Sections removed in earlier rounds stay removed.
				return -1;
			}
			removed += r == 1;
		}
		return removed;
	});
}
