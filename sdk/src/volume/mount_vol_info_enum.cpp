/*
 * Lists volumes from the volume table together with their mount state and sizes.
 * VEXOMountVolInfoEnum reads the filtered rows, build makes one record per row with a single
 * FSInfoGetAll call for all of them, and the records are sorted by volume number and linked
 * through next. The caller owns the records, each a calloc block of its own. Null is returned both
 * on failure and when there are no volumes.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/gluster.h"
#include "vexosdk/volume.h"
#include "volume/volume_internal.h"

namespace {

int keep_internal_and_eunit(const VEXOVOLTABROW *row, void *)
{
	// The & binds tighter than the ?:, so a row with either location bit gives 0 and stays, and
	// others are dropped.
	return row->location & (VEXO_VOL_LOC_INTERNAL | VEXO_VOL_LOC_EUNIT) ? 0 : VEXO_VOLTAB_DROP;
}

// Builds the records of the rows (in list order) into out. False on failure.
bool build(const VEXOVOLTABROW *rows, bool onlyFirst, int flags, std::vector<VEXOMOUNTVOLINFO *> &out)
{
	// The brick test answers 1 only on a storage node: ask that once, not once a volume.
	const bool checkBricks = rows && !(flags & VEXO_MOUNTVOL_WITH_BRICKS) && VEXOGlusterIsStorageNode() == 1;
	// Holds pointers into rows, which must therefore outlive this function. Position i here is
	// also position i in mounts and fs below.
	std::vector<const VEXOVOLTABROW *> kept;
	for (const VEXOVOLTABROW *row = rows; row; row = row->next) {
		if (checkBricks && (row->location & (VEXO_VOL_LOC_INTERNAL | VEXO_VOL_LOC_EUNIT)) &&
		    VEXOVolumeIsUsedByGlusterfs(row->szMountPoint) == 1)
			continue;
		kept.push_back(row);
		// This is the first row in table order, not necessarily the lowest volume number, as
		// sorting comes later.
		if (onlyFirst)
			break;
	}
	if (kept.empty())
		return true;

	// One pass over the mount table for all the volumes.
	VLIBSZLIST *mounts = VLIBCSzListAlloc(0);
	for (size_t i = 0; mounts && i < kept.size(); i++)
		if (VLIBCSzListPush(&mounts, kept[i]->szMountPoint) < 0) {
			VLIBCSzListFree(mounts);
			// A null list ends the loop through its condition and makes the code below skip
			// FSInfoGetAll.
			mounts = nullptr;
		}
	FS_INFO **fs = nullptr;
	// Missing file system data is not fatal: fs stays null, and the records are still built, as
	// unmounted and of unknown type.
	if (!mounts || FSInfoGetAll(mounts, &fs) < 0)
		for (auto *row : kept)
			VLOG_ERR("Failed to get file system information: %s", row->szMountPoint);
	VLIBCSzListFree(mounts);

	bool ok = true;
	for (size_t i = 0; i < kept.size(); i++) {
		const VEXOVOLTABROW *row = kept[i];
		auto *info = static_cast<VEXOMOUNTVOLINFO *>(std::calloc(1, sizeof(VEXOMOUNTVOLINFO)));
		if (!info) {
			VLOG_ERR("Fail to allocate. errno=%m");
			VERR(VLIBC_ERR_NO_MEMORY);
			ok = false;
			break;
		}
		// Stored before it is filled, so that after a failure below the caller finds it in out and
		// frees it.
		out.push_back(info);
		VOLUME_PATH_INFO vol;
		if (VolumePathParse(row->szMountPoint, &vol) < 1) {
			VLOG_ERR("Failed to parse volume path: %s", row->szMountPoint);
			ok = false;
			break;
		}
		info->volumeNumber = vol.volumeNumber;
		info->location = vol.location;
		info->container = row->container;
		vexo::volume::copy_field(info->device, row->szDevPath);
		vexo::volume::copy_field(info->mountPoint, row->szMountPoint);
		// A null slot is a volume without a usable mount; calloc has already left its mounted,
		// writable and size fields at 0.
		if (const FS_INFO *f = fs ? fs[i] : nullptr) {
			info->mounted = 1;
			info->fsType = f->fsType;
			info->availBytes = f->availBytes;
			info->totalBytes = f->totalBytes;
			// Either side can rule writing out: a row status of 2, or a mount state of 2, which
			// FSInfoGetAll sets for read-only.
			info->writable = row->status != 2 && f->state != 2;
		} else {
			info->fsType = VEXO_FSTYPE_UNKNOWN;
		}
	}
	// Reached after a break as well, since the failures above leave the loop without returning.
	for (size_t i = 0; fs && i < kept.size(); i++)
		FSInfoFree(fs[i]);
	std::free(fs);
	return ok;
}

} // namespace

extern "C" VEXOMOUNTVOLINFO *VEXOMountVolInfoEnum(const char *onlyFirst, int flags)
{
	return vexo::guard<VEXOMOUNTVOLINFO *>(nullptr, [&]() -> VEXOMOUNTVOLINFO * {
		VEXOVOLTABROW *rows = nullptr;
		if (VEXOVolumeTableEnum(&rows, keep_internal_and_eunit, nullptr) < 0) {
			VLOG_ERR("Fail to enum volume table");
			return nullptr;
		}
		std::vector<VEXOMOUNTVOLINFO *> infos;
		// Only whether onlyFirst is null counts; its text is not read.
		bool ok = build(rows, onlyFirst != nullptr, flags, infos);
		vexo::volume::free_rows(rows);
		if (!ok) {
			// A partly built list is discarded whole, so the caller never gets some of the volumes
			// as if they were all.
			for (auto *i : infos)
				std::free(i);
			VLOG_ERR("Fail to get vol info list by vol tab list");
			return nullptr;
		}
		// Stable, so volumes with equal numbers keep their table order.
		std::stable_sort(infos.begin(), infos.end(), [](const VEXOMOUNTVOLINFO *a, const VEXOMOUNTVOLINFO *b) {
			return a->volumeNumber < b->volumeNumber;
		});
		// Written as i + 1 < size because size - 1 would wrap round for an empty list. The last
		// record's next stays null from calloc.
		for (size_t i = 0; i + 1 < infos.size(); i++)
			infos[i]->next = infos[i + 1];
		return infos.empty() ? nullptr : infos.front();
	});
}
