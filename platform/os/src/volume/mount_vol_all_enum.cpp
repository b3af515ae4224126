/*
 * Filters the SDK's list of volumes by relinking its own nodes, without copying them: kept nodes
 * go to the caller and the others are freed. A non-null onlyFirst keeps just the first match,
 * whatever its text.
 */
#include <string>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexoos/volume.h"

// The volumes of the SDK's enumeration whose location kind the mask holds, in its order.
extern "C" VEXOMOUNTVOLINFO *VEXOMountVolAllEnum(const char *onlyFirst, int locations, int flags)
{
	return vexo::guard<VEXOMOUNTVOLINFO *>(nullptr, [&]() -> VEXOMOUNTVOLINFO * {
		if (const int code = vexo::os::enter("VEXOMountVolAllEnum", {vexo::os::arg(onlyFirst),
									     std::to_string(locations), std::to_string(flags)})) {
			VERR(code);
			return nullptr;
		}
		VEXOMOUNTVOLINFO *all = VEXOMountVolInfoEnum(nullptr, flags);
		VEXOMOUNTVOLINFO *head = nullptr, **tail = &head;
		while (all) {
			VEXOMOUNTVOLINFO *v = all;
			all = all->next;
			// The node is cut off before it is kept or freed, so the result ends at its last kept
			// node and the free is not handed the rest of the chain.
			v->next = nullptr;
			if ((v->location & locations) && !(onlyFirst && head)) {
				*tail = v;
				tail = &v->next;
			} else {
				VEXOMountVolInfoFree(v);
			}
		}
		return head;
	});
}
