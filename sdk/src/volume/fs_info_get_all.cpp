/*
 * Reads the mount table once and matches its lines against a list of paths. The result is an array
 * parallel to that list, with null where no usable mount was found, and the return value counts
 * the filled slots. The caller releases each record with FSInfoFree and the array with free; on
 * failure *out is null.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/statfs.h>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/volume.h"
#include "volume/volume_internal.h"

using vexo::volume::MountTable;

namespace {

void free_all(FS_INFO **infos, int n)
{
	for (int i = 0; i < n; i++)
		FSInfoFree(infos[i]);
	std::free(infos);
}

} // namespace

extern "C" int FSInfoGetAll(const VLIBSZLIST *paths, FS_INFO ***out)
{
	return vexo::guard(-1, [&] {
		if (!paths || !out) {
			VLOG_ERR("null input found in FSInfoGetAll()");
			VERR(VLIBC_ERR_BAD_PARAM);
			if (out)
				*out = nullptr;
			return -1;
		}
		*out = nullptr;
		MountTable table;
		if (!table.opened_or_log(VEXO_SRC_FILE, __LINE__))
			return -1;
		const int n = paths->nItem;
		// Zeroed slots mean "no mount found" until a line fills them. An empty list still gets one
		// slot, as calloc of zero items may return null and look like a failure.
		auto **infos = static_cast<FS_INFO **>(std::calloc(n > 0 ? n : 1, sizeof(FS_INFO *)));
		if (!infos) {
			VLOG_ERR("Failed to calloc for FS_INFO pointer array");
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}

		// A mount table in list order costs one comparison a line: the search starts where the
		// previous match was.
		int start = 0;
		while (const mntent *m = table.next()) {
			if (std::strcmp(m->mnt_type, "aufs") == 0)
				continue;
			int hit = -1;
			for (int k = 0; k < n; k++) {
				// The search wraps round: with n 4 and start 2 it tries 2, 3, 0, 1, so the order
				// affects the cost but not whether a path is found.
				int i = (start + k) % n;
				if (std::strcmp(paths->pszItem[i], m->mnt_dir) == 0) {
					hit = i;
					break;
				}
			}
			if (hit < 0)
				continue;
			start = hit;
			// A path on several lines (stacked mounts) takes its last line: the one in sight.
			FSInfoFree(infos[hit]);
			// Cleared at once because the paths below can leave through continue or free_all,
			// which must not meet the freed pointer.
			infos[hit] = nullptr;
			auto *info = static_cast<FS_INFO *>(std::calloc(1, sizeof(FS_INFO)));
			if (!info) {
				VLOG_ERR("Failed to calloc for %s", paths->pszItem[hit]);
				VERR(VLIBC_ERR_NO_MEMORY);
				free_all(infos, n);
				return -1;
			}
			vexo::volume::copy_field(info->path, paths->pszItem[hit]);
			vexo::volume::copy_field(info->device, m->mnt_fsname);
			// State 2 means read-only; VEXOMountVolInfoEnum depends on that value.
			info->state = vexo::volume::mount_is_read_only(m->mnt_opts) ? 2 : 1;
			struct statfs st;
			// A mount that cannot be queried leaves its slot null and does not fail the call, and
			// neither does one whose type comes back negative below.
			if (::statfs(paths->pszItem[hit], &st) != 0) {
				VLOG_ERR("Failed to statfs %s", paths->pszItem[hit]);
				FSInfoFree(info);
				continue;
			}
			const uint64_t bsize = static_cast<uint64_t>(st.f_bsize);
			info->availBytes = static_cast<uint64_t>(st.f_bavail) * bsize;
			info->totalBytes = static_cast<uint64_t>(st.f_blocks) * bsize;
			info->fsType = vexo::volume::fs_type_of_mount(m->mnt_type, static_cast<uint32_t>(st.f_type), false);
			if (info->fsType < 0) {
				FSInfoFree(info);
				continue;
			}
			infos[hit] = info;
		}

		int count = 0;
		for (int i = 0; i < n; i++)
			count += infos[i] != nullptr;
		*out = infos;
		return count;
	});
}
