/*
 * Finds the value of a name, matching case exactly. A name that is not found gives -1, so a list
 * should not use -1 for a real entry.
 */
#include <cstring>

#include "vexocore/diag.h"
#include "vexoscheduler/parm.h"

extern "C" int VEXOSchedEnumValueGet(const VEXO_SCHED_ENUM *list, const char *name)
{
	VCHECK_ARG(NULL != list, -1);
	VCHECK_ARG(NULL != name, -1);
	for (; list->name != nullptr; list++)
		if (std::strcmp(list->name, name) == 0)
			return list->value;
	VERR(VLIBC_ERR_NOT_FOUND);
	return -1;
}
