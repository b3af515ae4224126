/*
 * Checks a share record against its volume and its own flags, without changing it. The checks run
 * in a fixed order and the first to fail sets the error: location, name, path, ACL, Windows-share
 * flags, encryption, then the extra rules for default share names. VEXOShareUpdate relies on it
 * before storing a record.
 */
#include <climits>
#include <cstdio>
#include <cstring>

#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/info.h"
#include "vexosdk/volume.h"

namespace {

constexpr int kErrBadLocation = 0xBE00;
constexpr int kErrBadName = 0x1200;
constexpr int kErrNoAcl = 0xD700;
constexpr int kErrEncryption = 0xE800;

// Compared with the result of VEXOShareLocTypeGet; 0 is rejected before these are used.
constexpr int kLocInternal = 1;
constexpr int kLocExternal = 2;
constexpr int kLocExternalBin = 3;

} // namespace

extern "C" int VEXOShareValidate(const VEXOSHARE *share)
{
	return vexo::guard(-1, [&] {
		if (!share || !share->name || !share->path) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		VOLUME_PATH_INFO_EX vol{};
		int fsType = -1;
		// The order matters: the file system query needs the volume path that the parse fills in.
		if (VolumePathParseEx(share->path, &vol) != 0 || (fsType = VEXOGetFSType(vol.szVolumePath, 0)) < 0) {
			VERR(kErrBadLocation);
			return -1;
		}
		// A share flagged VEXO_SHARE_FORBIDDEN may pass although its volume path is not a mount
		// point.
		if (!(share->status & VEXO_SHARE_FORBIDDEN) && VEXOFSDirIsMntPoint(vol.szVolumePath) != 1) {
			VERR(kErrBadLocation);
			return -1;
		}
		const int loc = VEXOShareLocTypeGet(share->path);
		if (loc == 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		int encryption = 0, locked = 0, acl = 0, win = 0, skip = 0;
		if (VLIBShareIsEncryptionGet(share, &encryption) != 0 || VLIBShareIsEncryptedGet(share, &locked) != 0 ||
		    VLIBShareACLStatusGet(share, &acl) != 0 || VLIBShareIsWinShareGet(share, &win) != 0 ||
		    VLIBShareIsSkipSmbPermGet(share, &skip) != 0)
			return -1;
		if (VEXOShareNameCheck(share->name) != 1) {
			VERR(kErrBadName);
			return -1;
		}
		if (loc != kLocExternal) {
			char bin[PATH_MAX], expected[PATH_MAX];
			// The path must be exactly the bin path, a slash and the name: bin "/v1" with name
			// "docs" requires "/v1/docs". A joined path that does not fit is refused rather than
			// compared in cut form.
			if (VEXOShareBinPathGet(share->path, bin, sizeof bin) != 0 ||
			    std::snprintf(expected, sizeof expected, "%s/%s", bin, share->name) >= static_cast<int>(sizeof expected) ||
			    std::strcmp(expected, share->path) != 0) {
				VERR(kErrBadLocation);
				return -1;
			}
		}
		if (acl && VEXOShareIsACLShare(share->name, share->path) != 1) {
			VERR(kErrNoAcl);
			return -1;
		}
		// The flags build on each other: skip needs win, and win needs acl. With skip and win set
		// but acl clear, the first half refuses the record.
		if ((win && !acl) || (skip && !win)) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		// Internal locations may be encrypted on whatever file system they have, kLocExternalBin
		// only on ext3 or ext4, and kLocExternal not at all.
		if (encryption && !(loc == kLocInternal ||
				    (loc == kLocExternalBin && (fsType == VEXO_FSTYPE_EXT3 || fsType == VEXO_FSTYPE_EXT4)))) {
			VERR(kErrEncryption);
			return -1;
		}
		// Being locked or decrypting automatically makes sense only for an encrypted share.
		if (!encryption && (locked || (share->status & VEXO_SHARE_AUTO_DECRYPT))) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		if (VEXOShareIsDefaultShareName(share->name) == 1) {
			if (encryption) {
				VERR(kErrEncryption);
				return -1;
			}
			const bool usbVolumes = vexo::across([] { return VLIBCSupportGet("support_usb_volume"); }) == 1;
			// Default share names must lie on internal storage, or on kLocExternalBin when USB
			// volumes are supported.
			if (!(loc == kLocInternal || (loc == kLocExternalBin && usbVolumes))) {
				VERR(kErrBadLocation);
				return -1;
			}
		}
		return 0;
	});
}
