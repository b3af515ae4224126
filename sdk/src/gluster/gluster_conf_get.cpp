/*
 * Reads one key of the gluster configuration; a missing file gives 0 rather than an error.
 */
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexosdk/gluster.h"

extern "C" int VEXOGlusterConfGet(const char *key, char *value, int size)
{
	return vexo::guard(-1, [&] {
		// A null value with size 0 is allowed, for callers that need only the result.
		if (!key || size < 0 || (!value && size > 0)) {
			VLOG_ERR("Bad Parameter");
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		// Cleared up front, so the buffer is an empty string even without a file.
		if (value)
			std::memset(value, 0, static_cast<size_t>(size));
		struct stat st;
		if (::stat(VEXO_GLUSTER_CONF, &st) != 0 && errno == ENOENT)
			return 0; // the package is not installed
		return VLIBCFileGetKeyValue(VEXO_GLUSTER_CONF, key, value, size, 0);
	});
}
