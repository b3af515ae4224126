#include <cstring>
#include <string>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/volume.h"
#include "volume/volume_internal.h"

using vexo::volume::cut_components;

namespace {

// Fills out from the file system mounted at mnt (USB, eSATA and cluster-storage volumes, which
// the volume table does not list). 0; -1 with 0x0600 when it is not mounted or cannot be read.
int fill_from_fs(const std::string &mnt, const VOLUME_PATH_INFO &vol, VEXOMOUNTVOLINFO *out)
{
	FS_INFO *fs = nullptr;
	int rc = FSInfoGet(mnt.c_str(), &fs);
	if (rc < 0) {
		VLOG_ERR("Failed to FSInfoGet (%s)", mnt.c_str());
		VERR(VEXO_FS_ERR_NOT_MOUNTED);
		return -1;
	}
	if (!fs) {
		if (out)
			out->writable = 0;
		VERR(VEXO_FS_ERR_NOT_MOUNTED);
		return -1;
	}
	if (out) {
		std::memset(out, 0, sizeof *out);
		out->volumeNumber = vol.volumeNumber;
		out->location = vol.location;
		out->container = VEXO_VOL_CNR_OTHER;
		out->mounted = 1;
		out->fsType = fs->fsType;
		out->availBytes = fs->availBytes;
		out->totalBytes = fs->totalBytes;
		out->writable = fs->state == 1;
		vexo::volume::copy_field(out->mountPoint, mnt.c_str());
		vexo::volume::copy_field(out->device, fs->device);
	}
	FSInfoFree(fs);
	return 0;
}

} // namespace

extern "C" int VEXOMountVolInfoGet(const char *path, VEXOMOUNTVOLINFO *out)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(path && path[0] == '/', -1);
		const std::string full = path;
		VOLUME_PATH_INFO vol;
		if (VolumePathParse(path, &vol) < 1) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		std::string mnt = full;
		if (vol.location == VEXO_VOL_LOC_USB || vol.location == VEXO_VOL_LOC_SATA) {
			// A USB or eSATA disk is mounted per share: /volumeUSB1/usbshare1. A path without a
			// share, or whose share is no mount, falls back to the disk's own folder.
			if (cut_components(mnt, 2) && fill_from_fs(mnt, vol, out) == 0)
				return 0;
			mnt = full;
		}
		if (!cut_components(mnt, 1)) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		if (vol.location & (VEXO_VOL_LOC_USB | VEXO_VOL_LOC_SATA | VEXO_VOL_LOC_GLUSTER))
			return fill_from_fs(mnt, vol, out);

		VEXOMOUNTVOLINFO *list = VEXOMountVolInfoEnum(nullptr, VEXO_MOUNTVOL_WITH_BRICKS);
		for (VEXOMOUNTVOLINFO *v = list; v; v = v->next)
			if (mnt == v->mountPoint) {
				if (out) {
					*out = *v;
					out->next = nullptr;
				}
				VEXOMountVolInfoFree(list);
				return 0;
			}
		VEXOMountVolInfoFree(list);
		VERR(VEXO_FS_ERR_NOT_MOUNTED);
		return -1;
	});
}
