/*
 * Decides whether a share may carry access control lists, as 1 or 0. The volume must support them,
 * and the names photo and surveillance are turned down. Cluster storage can refuse through an
 * attribute, and the path's location type settles the rest.
 */
#include <cstring>
#include <strings.h>
#include <sys/xattr.h>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/acl.h"
#include "vexosdk/share.h"
#include "vexosdk/volume.h"

namespace {

// On cluster storage the brick's service says whether the share may carry lists.
bool gluster_refuses(const char *path)
{
	// getxattr adds no NUL: the zeroed buffer and the byte held back end the text. A failed read
	// gives -1 and counts as no refusal.
	char value[1024] = {};
	const ssize_t n = getxattr(path, "vexo.glusterfs.service.gshare.acl.supported", value, sizeof value - 1);
	return n >= 0 && std::strcmp(value, "no") == 0;
}

} // namespace

extern "C" int VEXOShareIsACLShare(const char *szName, const char *szPath)
{
	return vexo::guard(0, [&] {
		VCHECK_ARG_TEXT_(VEXO_SRC_FILE, szName != nullptr, "((void *)0) != szName", 0);
		VCHECK_ARG_TEXT_(VEXO_SRC_FILE, szPath != nullptr, "NULL != szPath", 0);
		VOLUME_PATH_INFO_EX vol{};
		if (VolumePathParseEx(szPath, &vol) != 0)
			return 0;
		if (VEXOACLIsSupport(vol.szVolumePath, -1, 1) != 1)
			return 0;
		if (strcasecmp(szName, "photo") == 0 || strcasecmp(szName, "surveillance") == 0)
			return 0;
		if (vol.location == VEXO_VOL_LOC_GLUSTER && gluster_refuses(szPath))
			return 0;
		switch (VEXOShareLocTypeGet(szPath)) {
		case 1:
		case 3:
		case 4:
			return 1;
		default:
			return 0;
		}
	});
}
