/*
 * Looks path up in the mount table by text and returns the index of the mount's type,
 * VEXO_FS_OTHER_TYPE for a type without one, VEXO_FS_NOT_MOUNTED when no line matches, or -1 on
 * failure.
 */
#include <string>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/volume.h"
#include "volume/volume_internal.h"

extern "C" int VEXOFSIsInMountTable(const char *path)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(path, -1);
		std::string p = path;
		// Mount points are listed without a trailing slash, so "/mnt/a//" becomes "/mnt/a"; the
		// size test keeps "/" whole.
		while (p.size() > 1 && p.back() == '/')
			p.pop_back();
		vexo::volume::MountTable table;
		if (!table.opened_or_log(VEXO_SRC_FILE, __LINE__))
			return -1;
		// The last line of a mount point is the mount in sight.
		int result = VEXO_FS_NOT_MOUNTED;
		while (const mntent *m = table.next())
			if (p == m->mnt_dir) {
				int index = vexo::volume::fs_type_name_index(m->mnt_type);
				result = index < 0 ? VEXO_FS_OTHER_TYPE : index;
			}
		return result;
	});
}
