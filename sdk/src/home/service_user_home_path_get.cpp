/*
 * Passes the request to VEXOServiceHomePathGet and returns its result.
 */
#include "vexosdk/home.h"

extern "C" int VEXOServiceUserHomePathGet(const char *szUserName, char *szPath, int cbPath)
{
	return VEXOServiceHomePathGet(szUserName, szPath, cbPath);
}
