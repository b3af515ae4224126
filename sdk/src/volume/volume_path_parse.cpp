#include <climits>
#include <cstring>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/volume.h"

namespace {

// Longer prefixes first: "/volume" is a prefix of all the others.
const struct {
	const char *prefix;
	size_t len;
	int location;
	bool digitsOnly; // the rest must be digits up to the end or a "/"
} kPrefixes[] = {{"/volumeX", 8, VEXO_VOL_LOC_EUNIT, true},
		 {"/volumeUSB", 10, VEXO_VOL_LOC_USB, false},
		 {"/volumeSATA", 11, VEXO_VOL_LOC_SATA, false},
		 {"/volumeGluster", 14, VEXO_VOL_LOC_GLUSTER, false},
		 {"/volume", 7, VEXO_VOL_LOC_INTERNAL, true}};

} // namespace

extern "C" int VolumePathParse(const char *path, VOLUME_PATH_INFO *out)
{
	return vexo::guard(0, [&] {
		VCHECK_PARAM(path && out, -1);
		for (auto &p : kPrefixes) {
			if (std::strncmp(path, p.prefix, p.len) != 0)
				continue;
			const char *rest = path + p.len;
			long long number = 0;
			const char *c = rest;
			for (; *c >= '0' && *c <= '9'; c++) {
				number = number * 10 + (*c - '0');
				if (number > INT_MAX) // no volume has such a number
					break;
			}
			if (number > INT_MAX || (p.digitsOnly && *c != '\0' && *c != '/'))
				break;
			out->volumeNumber = static_cast<int>(number);
			out->location = p.location;
			return 1;
		}
		VLOG(LOG_DEBUG, "NOT supported volume path: %s", path);
		return 0;
	});
}
