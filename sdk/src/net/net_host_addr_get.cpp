/*
 * Looks up a host's addresses without a port, through VEXONetHostAddrGetEx.
 */
#include "vexosdk/net.h"

extern "C" int VEXONetHostAddrGet(const char *szHost, ADDRTEXT *pItems, int nItems, int bCountAll)
{
	return VEXONetHostAddrGetEx(szHost, -1, pItems, nItems, bCountAll);
}
