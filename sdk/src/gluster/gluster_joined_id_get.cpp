#include "vexosdk/gluster.h"

extern "C" int VEXOGlusterJoinedIdGet(char *id, unsigned size)
{
	int role = VEXOGlusterJoinedRoleGet();
	if (role <= 0)
		return role;
	return VEXOGlusterIdGet(id, size);
}
