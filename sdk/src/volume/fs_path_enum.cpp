/*
 * Appends to *list the mount point of each mount-table line that passes the filter, leaving out
 * aufs. A null filter sets no limits. When a push fails the call returns -1, and entries already
 * pushed stay in the caller's list.
 */
#include <cstring>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/volume.h"
#include "volume/volume_internal.h"

extern "C" int VEXOFSPathEnum(const VEXOFS_PATH_FILTER *filter, VLIBSZLIST **list)
{
	return vexo::guard(-1, [&] {
		if (!list) {
			VLOG(LOG_DEBUG, "bad parameter");
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		vexo::volume::MountTable table;
		if (!table.is_open()) {
			VLOG(LOG_DEBUG, "Failed to open /proc/mounts, errno=%m");
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		const char *prefix = filter && filter->szPrefix ? filter->szPrefix : "";
		const size_t prefixLen = std::strlen(prefix);
		const int flags = filter ? filter->flags & (VEXO_FS_ENUM_RW | VEXO_FS_ENUM_RO) : 0;
		while (const mntent *m = table.next()) {
			// An empty prefix compares zero characters and so matches any mount point. The
			// comparison is plain text: "/volume1" also takes in "/volume10".
			if (std::strcmp(m->mnt_type, "aufs") == 0 || std::strncmp(m->mnt_dir, prefix, prefixLen) != 0)
				continue;
			if (flags) {
				// The option string begins with "rw" or "ro", so two characters decide; with both
				// flags set either one passes.
				bool rw = std::strncmp(m->mnt_opts, "rw", 2) == 0, ro = std::strncmp(m->mnt_opts, "ro", 2) == 0;
				if (!((flags & VEXO_FS_ENUM_RW) && rw) && !((flags & VEXO_FS_ENUM_RO) && ro))
					continue;
			}
			if (VLIBCSzListPush(list, m->mnt_dir) < 0)
				return -1;
		}
		return 0;
	});
}
