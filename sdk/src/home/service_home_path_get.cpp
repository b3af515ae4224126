/*
 * Gives the path of a user's home and makes the home if needed; a buffer is required here.
 */
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/home.h"

extern "C" int VEXOServiceHomePathGet(const char *szUserName, char *szPath, int cbPath)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(szUserName && szPath && cbPath > 0, -1);
		return VEXOServiceHomePathResolve(szUserName, szPath, cbPath);
	});
}
