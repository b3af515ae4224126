/*
 * Counts the CIFS, GlusterFS and GVfs types as remote and the rest as not, whatever code the
 * journal returns.
 */
#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexoos/fs.h"
#include "vexosdk/volume.h"

extern "C" int VEXOFSIsRemoteFS(int fsType)
{
	return vexo::guard(0, [&] {
		(void)vexo::os::enter("VEXOFSIsRemoteFS", {std::to_string(fsType)});
		return fsType == VEXO_FSTYPE_CIFS || fsType == VEXO_FSTYPE_GLUSTERFS || fsType == VEXO_FSTYPE_GVFS ? 1 : 0;
	});
}
