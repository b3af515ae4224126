/*
 * Reads gluster_id into a buffer that must have the minimum size.
 */
#include <climits>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/gluster.h"

extern "C" int VEXOGlusterIdGet(char *id, unsigned size)
{
	return vexo::guard(-1, [&] {
		if (!id || size < VEXO_GLUSTER_ID_MIN_SIZE) {
			VLOG_ERR("Bad Parameter");
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		// Capped because a larger size could turn negative as an int and be refused.
		return VEXOGlusterConfGet("gluster_id", id, size > INT_MAX ? INT_MAX : static_cast<int>(size));
	});
}
