#include <cstdio>
#include <cstring>

#include "vexocore/diag.h"
#include "vexosdk/net.h"

extern "C" int VEXONetIsIPMask(char *sz)
{
	int p[4];
	if (VEXONetSepIP(sz, p) != 4 || VEXONetCalMask(p) <= 0) {
		VERR(VLIBC_ERR_BAD_IPV4);
		return 0;
	}
	// The canonical form is never longer than the text it was read from.
	std::snprintf(sz, std::strlen(sz) + 1, "%d.%d.%d.%d", p[0], p[1], p[2], p[3]);
	return 1;
}
