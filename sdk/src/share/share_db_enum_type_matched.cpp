/*
 * Decides whether a share belongs to one of the kinds chosen in typeMask, returning 0 for a match
 * and -1 otherwise. The kind comes from the volume its path lies on and from its encryption bits.
 * For USB and SATA the path is also read again from the stored share, and both must agree.
 */
#include <cstring>

#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/volume.h"

namespace {

// The path of the share as stored now, read again by name; "" when it cannot be read.
std::string stored_path(const char *name)
{
	VEXOSHARE *again = nullptr;
	std::string path;
	if (VEXOShareGet(name, &again) == 0)
		path = again->path;
	VEXOShareFree(again);
	return path;
}

bool is_usb_share(const std::string &path)
{
	VOLUME_PATH_INFO_EX info{};
	// The path must be the volume's root itself; a folder further down a USB volume does not
	// count.
	return VolumePathParseEx(path.c_str(), &info) == 0 && info.location == VEXO_VOL_LOC_USB &&
	       path == info.szVolumePath;
}

bool is_gluster(const char *path)
{
	VOLUME_PATH_INFO info{};
	// Success is 1 here, whereas VolumePathParseEx above is tested for 0.
	return VolumePathParse(path, &info) == 1 && info.location == VEXO_VOL_LOC_GLUSTER;
}

bool is_sata(const std::string &path)
{
	return path.rfind("/volumeSATA", 0) == 0;
}

} // namespace

extern "C" int VEXOShareDBEnumTypeMatched(const VEXOSHARE *share, unsigned typeMask)
{
	return vexo::guard(-1, [&] {
		if (!share || !share->name || !share->path || typeMask < 1 || typeMask > 783) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		const bool usb = is_usb_share(share->path);
		const bool gluster = is_gluster(share->path);
		const bool sata = is_sata(share->path);
		if ((typeMask & VEXO_SHARE_TYPE_USB) && usb && is_usb_share(stored_path(share->name)))
			return 0;
		if ((typeMask & VEXO_SHARE_TYPE_GLUSTER) && gluster)
			return 0;
		if ((typeMask & VEXO_SHARE_TYPE_SATA) && sata && is_sata(stored_path(share->name)))
			return 0;
		const int enc = share->status & (VEXO_SHARE_ENCRYPTED | VEXO_SHARE_LOCKED);
		// An encrypted share is not internal even on an internal volume; it matches through the
		// two encryption kinds below, which the locked bit tells apart.
		if ((typeMask & VEXO_SHARE_TYPE_INTERNAL) && !usb && !gluster && !sata && !(enc & VEXO_SHARE_ENCRYPTED))
			return 0;
		if ((typeMask & VEXO_SHARE_TYPE_ENC_LOCKED) && enc == (VEXO_SHARE_ENCRYPTED | VEXO_SHARE_LOCKED))
			return 0;
		if ((typeMask & VEXO_SHARE_TYPE_ENC_UNLOCKED) && enc == VEXO_SHARE_ENCRYPTED)
			return 0;
		return -1; // no match, which is no error
	});
}
