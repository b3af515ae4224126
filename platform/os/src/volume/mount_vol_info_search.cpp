/*
 * Finds the first volume in a list that meets both criteria, returning 1 when found and 0 when
 * not. The node handed out belongs to the caller's list.
 */
#include <cstring>
#include <string>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexoos/volume.h"

extern "C" int VEXOMountVolInfoSearch(const VEXOMOUNTVOLINFO *pList, const VEXOMOUNTVOL_CRITERIA *pCriteria,
				      const VEXOMOUNTVOLINFO **ppFound)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter(
			    "VEXOMountVolInfoSearch",
			    {pCriteria ? vexo::os::arg(pCriteria->szMountPoint) : "(null)",
			     pCriteria ? std::to_string(pCriteria->location) : "(null)"})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(pCriteria, -1);
		for (const VEXOMOUNTVOLINFO *v = pList; v; v = v->next) {
			if (pCriteria->szMountPoint && std::strcmp(pCriteria->szMountPoint, v->mountPoint) != 0)
				continue;
			// A location of 0 accepts any volume; otherwise it must be equal, not just share a bit
			// as in VEXOMountVolAllEnum.
			if (pCriteria->location && pCriteria->location != v->location)
				continue;
			if (ppFound)
				*ppFound = v;
			return 1;
		}
		return 0;
	});
}
