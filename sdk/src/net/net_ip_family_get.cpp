/*
 * Tells whether a text is an IPv4 or IPv6 address by letting inet_pton parse it, giving AF_INET,
 * AF_INET6 or 0.
 */
#include <arpa/inet.h>
#include <netinet/in.h>

#include "vexosdk/net.h"

extern "C" int VEXONetIPFamilyGet(const char *sz)
{
	if (!sz)
		return 0;
	unsigned char buf[sizeof(struct in6_addr)];
	if (::inet_pton(AF_INET, sz, buf) == 1)
		return AF_INET;
	if (::inet_pton(AF_INET6, sz, buf) == 1)
		return AF_INET6;
	return 0;
}
