/*
 * Makes a user's home through VEXOServiceHomePathResolve, passing no buffer for the path.
 */
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/home.h"

extern "C" int VEXOServiceHomeCreate(const char *szUserName)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(szUserName, -1);
		return VEXOServiceHomePathResolve(szUserName, nullptr, 0);
	});
}
