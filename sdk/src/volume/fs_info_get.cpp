/*
 * Gets the record of a single path by calling FSInfoGetAll with a list of one. It returns 1 with a
 * record in *out, 0 with *out null when no usable mount was found, or -1.
 */
#include <cstdlib>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/volume.h"

extern "C" int FSInfoGet(const char *path, FS_INFO **out)
{
	return vexo::guard(-1, [&] {
		if (!path || !out) {
			VLOG_ERR("bad parameter");
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		*out = nullptr;
		VLIBSZLIST *list = VLIBCSzListAlloc(0);
		if (!list)
			return -1;
		FS_INFO **infos = nullptr;
		int rc = VLIBCSzListPush(&list, path) < 0 ? -1 : FSInfoGetAll(list, &infos);
		VLIBCSzListFree(list);
		if (rc < 0 && !infos)
			VLOG_ERR("FSInfoGetAll(): rgpFSInfo is NULL");
		if (rc < 0)
			return -1;
		*out = infos[0];
		// Only the pointer array is freed; the record now belongs to the caller.
		std::free(infos);
		return rc;
	});
}
