#include <cstring>

#include "ebox_internal.h"
#include "vexocore/diag.h"

// The chips' device lists, joined with "," in chain order (a list that does not fit is refused
// rather than cut).
extern "C" int VEXOEBoxUnitDiskPathGet(VEXO_EBOX_UNIT_HANDLE *h, char *buf, int size)
{
	if (!h || !buf || size < VEXO_EBOX_DEVICE_LIST_SIZE)
		return 0;
	buf[0] = '\0';
	size_t used = 0;
	for (VEXO_EBOX_HANDLE *chip = h->chain; chip; chip = chip->chain) {
		char list[VEXO_EBOX_DEVICE_LIST_SIZE];
		if (!(chip->ops.DiskPathGet && chip->ops.DiskPathGet(chip, list, sizeof list))) {
			VLOG_ERR("Failed to get disk path of Host %u", static_cast<unsigned>(chip->hostNumber));
			return 0;
		}
		const size_t len = std::strlen(list);
		if (len == 0)
			continue;
		const size_t sep = used ? 1 : 0;
		if (used + sep + len >= static_cast<size_t>(size)) {
			VLOG_ERR("Failed to get disk path of Host %u", static_cast<unsigned>(chip->hostNumber));
			return 0;
		}
		if (sep)
			buf[used++] = ',';
		std::memcpy(buf + used, list, len + 1);
		used += len;
	}
	return 1;
}
