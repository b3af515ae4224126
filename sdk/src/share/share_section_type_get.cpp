/*
 * Tells reserved section names (1) from others (0); null gives -1, so callers must compare with 1.
 */
#include "share/share_internal.h"
#include "vexocore/diag.h"

extern "C" int VEXOShareSectionTypeGet(const char *section)
{
	static const char *const kReserved[] = {"global", "home", "printers"};
	if (!section) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	return vexo::share::in_caseless_list(section, kReserved, 3) ? 1 : 0;
}
