/*
 * Finds the name of a value by walking the list to its null-name end row; the first match wins.
 */
#include "vexocore/diag.h"
#include "vexoscheduler/parm.h"

extern "C" const char *VEXOSchedEnumNameGet(const VEXO_SCHED_ENUM *list, int value)
{
	VCHECK_ARG(NULL != list, nullptr);
	for (; list->name != nullptr; list++)
		if (list->value == value)
			return list->name;
	VERR(VLIBC_ERR_NOT_FOUND);
	return nullptr;
}
