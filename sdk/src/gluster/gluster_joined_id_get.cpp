/*
 * Reads the id only when a joined role exists; otherwise id is left untouched.
 */
#include "vexo/guard.hpp"
#include "vexosdk/gluster.h"

extern "C" int VEXOGlusterJoinedIdGet(char *id, unsigned size)
{
	return vexo::guard(-1, [&] {
		int role = VEXOGlusterJoinedRoleGet();
		if (role <= 0)
			return role;
		return VEXOGlusterIdGet(id, size);
	});
}
