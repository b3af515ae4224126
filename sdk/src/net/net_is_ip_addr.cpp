/*
 * Accepts a dotted IPv4 text whose first part is 1 to 223 but not 127, which leaves out loopback
 * and multicast.
 */
#include "vexocore/diag.h"
#include "vexosdk/net.h"

extern "C" int VEXONetIsIPAddr(const char *sz)
{
	int p[4];
	if (VEXONetSepIP(sz, p) == 4 && p[0] >= 1 && p[0] <= 223 && p[0] != 127 &&
	    p[1] < 256 && p[2] < 256 && p[3] < 256)
		return 1;
	VERR(VLIBC_ERR_BAD_IPV4);
	return 0;
}
