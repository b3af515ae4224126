/*
 * Tells whether two addresses agree in every bit that the mask sets; all three texts must be of
 * one family, IPv4 or IPv6.
 */
#include <arpa/inet.h>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>

#include "vexocore/diag.h"
#include "vexosdk/net.h"

extern "C" int VEXONetIsSameSubnet(const char *a, const char *b, const char *mask)
{
	if (!a || !b || !mask) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return 0;
	}
	const int family = VEXONetIPFamilyGet(a);
	if (family == 0 || VEXONetIPFamilyGet(b) != family || VEXONetIPFamilyGet(mask) != family)
		return 0;
	if (family == AF_INET) {
		in_addr x, y, m;
		::inet_pton(AF_INET, a, &x);
		::inet_pton(AF_INET, b, &y);
		::inet_pton(AF_INET, mask, &m);
		// XOR leaves the differing bits and the mask drops those of the host part. Last bytes 10
		// and 20 under mask byte 240 give 30 & 240 = 16, so the subnets differ.
		return ((x.s_addr ^ y.s_addr) & m.s_addr) == 0;
	}
	unsigned char x[16], y[16], m[16];
	::inet_pton(AF_INET6, a, x);
	::inet_pton(AF_INET6, b, y);
	::inet_pton(AF_INET6, mask, m);
	for (int i = 0; i < 16; i++)
		if ((x[i] ^ y[i]) & m[i])
			return 0;
	return 1;
}
