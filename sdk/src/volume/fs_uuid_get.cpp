/*
 * Finds the UUID of the volume that path belongs to: the path is reduced to its volume path, which
 * then serves as the key into the map file. It returns 0 once uuid is filled; an unparsable path,
 * a failed lookup and a missing key each log their own message and return -1.
 */
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexosdk/volume.h"

namespace {

const char kUuidMap[] = "/usr/vexo/etc/volume_uuid.map";

} // namespace

extern "C" int VEXOFSUuidGet(const char *path, char *uuid, int size)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(path && uuid && size > 0, -1);
		VOLUME_PATH_INFO_EX vol = {};
		if (VolumePathParseEx(path, &vol) < 0) {
			VLOG_ERR("Fail to parse volume path from [%s]", path);
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		int rc = VLIBCFileGetKeyValue(kUuidMap, vol.szVolumePath, uuid, size, 0);
		if (rc < 0) {
			VLOG_ERR("Fail to get uuid of [%s] from [%s]", vol.szVolumePath, kUuidMap);
			return -1;
		}
		if (rc == 0) {
			VLOG_ERR("key [%s] not found in [%s]", vol.szVolumePath, kUuidMap);
			return -1;
		}
		return 0;
	});
}
