/*
 * Counts the nodes of a volume list: all of them with flags 0, just the mounted and writable ones
 * with flags 1. A null list counts as 0, and other flags are refused.
 */
#include <string>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexoos/volume.h"

extern "C" int VEXOMountVolInfoCount(const VEXOMOUNTVOLINFO *pList, int flags)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOMountVolInfoCount", {std::to_string(flags)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(flags == 0 || flags == 1, -1);
		int n = 0;
		for (const VEXOMOUNTVOLINFO *v = pList; v; v = v->next)
			n += flags == 0 || (v->mounted == 1 && v->writable == 1);
		return n;
	});
}
