/*
 * Tests the storage bit of the joined role; not joined gives 0, errors stay negative.
 */
#include "vexo/guard.hpp"
#include "vexosdk/gluster.h"

extern "C" int VEXOGlusterIsStorageNode(void)
{
	return vexo::guard(-1, [&] {
		int role = VEXOGlusterJoinedRoleGet();
		if (role < 0)
			return role;
		return (role & VEXO_GLUSTER_ROLE_STORAGE) ? 1 : 0;
	});
}
