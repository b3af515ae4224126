/*
 * Tells whether a unit is in error handling, which op_begin uses to skip chip operations. Only
 * "yes" and "no" are accepted; any other value is logged and leaves *inProgress unchanged.
 */
#include <cstring>

#include "ebox_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOEBoxHostInfoErrorProcessGet(VEXO_EBOX_HANDLE *h, int *inProgress)
{
	return vexo::guard(0, [&] {
		char value[VEXO_EBOX_ID_SIZE];
		if (!inProgress || !vexo::ebox::read_key(h, "error_handle", value, sizeof value, 1))
			return 0;
		if (std::strcmp(value, "no") == 0) {
			*inProgress = 0;
			return 1;
		}
		if (std::strcmp(value, "yes") == 0) {
			*inProgress = 1;
			return 1;
		}
		VLOG_ERR("value of [%s] is [%s]. Not right", "error_handle", value);
		return 0;
	});
}
