/*
 * Writes the path of an object's @eaDir folder into the caller's buffer: for "/a/b" the directory
 * kind gives "/a/@eaDir/b", the file kind "/a/@eaDir".
 */
#include <cerrno>

#include "ea/ea_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexosdk/ea.h"

extern "C" int VEXOEADirPathGet(int kind, const char *objectPath, char *out, int size)
{
	return vexo::guard(-1, [&] {
		if (!objectPath || !*objectPath || !out || size < 1 ||
		    (kind != VEXO_EA_KIND_DIR && kind != VEXO_EA_KIND_FILE)) {
			VERR(VLIBC_ERR_BAD_PARAM);
			errno = ENOENT;
			return -1;
		}
		return vexo::ea::put(vexo::ea::dir_part(vexo::ea::split(objectPath), kind), out, size) ? 0 : -1;
	});
}
