/*
 * Gives the role only when the join flag is "yes" and a gluster_id is set.
 */
#include "vexo/guard.hpp"
#include "vexocore/file.h"
#include "vexosdk/gluster.h"

extern "C" int VEXOGlusterJoinedRoleGet(void)
{
	return vexo::guard(-1, [&] {
		// Any result but 1, a failed read included, counts as not joined.
		if (VLIBCFileCheckKeyValue("/etc/vexoinfo.conf", "join_kyr_cms", "yes", 0) != 1)
			return 0;
		int idLength = VEXOGlusterConfGet("gluster_id", nullptr, 0); // only whether it is set
		if (idLength <= 0)
			return idLength;
		return VEXOGlusterRoleGet();
	});
}
