/*
 * Finds the expansion unit whose device list holds a given disk and builds the unit's display
 * name. The result is the disk's place in that list, from which VEXODiskPathParse derives the disk
 * number, or -1 when no unit has it.
 */
#include <cstdio>
#include <cstring>
#include <memory>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/disk.h"
#include "vexosdk/ebox.h"

namespace {

// Lets unique_ptr free the whole enumeration on every return.
struct UnitsFree {
	void operator()(VEXO_EBOX_HOST_INFO *u) const { VEXOEBoxHostInfoFree(u); }
};

const char kModelPrefix[] = "Vexolith-";

} // namespace

extern "C" int VEXODiskEunitNameGet(const char *devicePath, char *name, int size)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(devicePath && name && size > 0, -1);
		if (!VEXOEBoxIsSupported())
			return -1;
		VEXO_EBOX_HOST_INFO *list = nullptr;
		if (VEXOEBoxHostInfoEnum(&list) < 0)
			return -1;
		std::unique_ptr<VEXO_EBOX_HOST_INFO, UnitsFree> units(list);
		for (VEXO_EBOX_HOST_INFO *u = list; u; u = u->next) {
			const int place = VLIBCSzListFind(u->pDevList, devicePath);
			if (place < 0)
				continue;
			const char *model = u->handle.ops.ModelGet ? u->handle.ops.ModelGet(&u->handle) : "Unknown";
			char text[128];
			std::snprintf(text, sizeof text, "%s-%u", model, static_cast<unsigned>(u->unitNumber));
			const char *shown = text;
			// Model "Vexolith-X5" with unit 2 makes "Vexolith-X5-2", shown as "X5-2"; other models
			// are shown whole.
			if (std::strncmp(shown, kModelPrefix, sizeof kModelPrefix - 1) == 0)
				shown += sizeof kModelPrefix - 1;
			std::snprintf(name, static_cast<size_t>(size), "%s", shown);
			return place;
		}
		return -1;
	});
}
