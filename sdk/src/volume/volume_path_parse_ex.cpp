/*
 * Reduces a path to the root folder of its volume and the kind of place that volume is in. The
 * first matching pattern decides, and the root is rebuilt from the parsed numbers instead of being
 * copied, which drops everything below it. The result is 0, or -1 with the output untouched when
 * no pattern fits.
 */
#include <cstdio>
#include <cstring>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/volume.h"

// The patterns are tried in order with scanf's rules: one counts as matched when its first
// conversions succeed, whatever follows them, so "/volume1" matches "/volume%d/%*s" as well as
// "/volume1/share/dir" does.
extern "C" int VolumePathParseEx(const char *path, VOLUME_PATH_INFO_EX *out)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(path && out, -1);
		char *dst = out->szVolumePath;
		const size_t cb = sizeof out->szVolumePath;
		int a = 0, b = 0, c = 0;
		char item[256] = "";

		// Snapshots come first because "/volume1.snap_2" would also match the plain pattern below
		// and lose its snapshot part.
		if (std::sscanf(path, "/volume%d.snap_%d/%*s", &a, &b) == 2) {
			std::snprintf(dst, cb, "%s%d.snap_%d", "/volume", a, b);
			out->location = VEXO_VOL_LOC_INTERNAL;
		} else if (std::sscanf(path, "/volume%d/%*s", &a) == 1) {
			// %d fails on a letter, so "/volumeX1" or "/volumeUSB1" does not match here and goes
			// on to the later patterns.
			std::snprintf(dst, cb, "%s%d", "/volume", a);
			out->location = VEXO_VOL_LOC_INTERNAL;
		} else if (std::sscanf(path, "/volumeGluster%d/%*s", &a) == 1) {
			std::snprintf(dst, cb, "%s%d", "/volumeGluster", a);
			out->location = VEXO_VOL_LOC_GLUSTER;
		} else if (std::sscanf(path, "/volumeX%d/%*s", &a) == 1) {
			std::snprintf(dst, cb, "%s%d", "/volumeX", a);
			out->location = VEXO_VOL_LOC_EUNIT;
		} else if (std::sscanf(path, "/volumeUSB%d/usbshare%d-%d/%*s", &a, &b, &c) == 3) {
			// "/volumeUSB1/usbshare1-2/dir" sets a, b and c to 1, 1 and 2 and gives
			// "/volumeUSB1/usbshare1-2".
			std::snprintf(dst, cb, "%s%d/%s%d-%d", "/volumeUSB", a, "usbshare", b, c);
			out->location = VEXO_VOL_LOC_USB;
		} else if (std::sscanf(path, "/volumeUSB%d/%255[^/]*/%*s", &a, item) == 2 && std::strcmp(item, "usbshare") == 0) {
			// item holds the component up to the next slash, so this branch takes the bare name
			// "usbshare" and no numbered share.
			std::snprintf(dst, cb, "%s%d/%s", "/volumeUSB", a, "usbshare");
			out->location = VEXO_VOL_LOC_USB;
		} else if (std::sscanf(path, "/volumeSATA%d/satashare%d-%d/%*s", &a, &b, &c) == 3) {
			std::snprintf(dst, cb, "%s%d/%s%d-%d", "/volumeSATA", a, "satashare", b, c);
			out->location = VEXO_VOL_LOC_SATA;
		} else if (std::sscanf(path, "/volumeSATA%d/%255[^/]*/%*s", &a, item) == 2 && std::strcmp(item, "satashare") == 0) {
			std::snprintf(dst, cb, "%s%d/%s", "/volumeSATA", a, "satashare");
			out->location = VEXO_VOL_LOC_SATA;
		} else if (std::strncmp(path, "/volumeSATA/satashare", 21) == 0) {
			// This form has no disk number. A suffix that is not a pair of numbers is dropped:
			// "/volumeSATA/satashare7" gives "/volumeSATA/satashare".
			if (std::sscanf(path, "/volumeSATA/satashare%d-%d/%*s", &b, &c) == 2)
				std::snprintf(dst, cb, "%s/%s%d-%d", "/volumeSATA", "satashare", b, c);
			else
				std::snprintf(dst, cb, "%s/%s", "/volumeSATA", "satashare");
			out->location = VEXO_VOL_LOC_SATA;
		} else {
			return -1;
		}
		return 0;
	});
}
