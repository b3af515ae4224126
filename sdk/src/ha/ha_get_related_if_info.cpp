/*
 * Forwards to HAGetRelatedIFInfo under a Boost; both buffers and their lengths pass through
 * unchanged.
 */
#include "ha/ha_internal.h"
#include "vexohacore/ha_node.h"
#include "vexosdk/ha.h"

extern "C" int VEXOHAGetRelatedIFInfo(const char *ifname, char *ip, int ipLen, char *mask, int maskLen)
{
	return vexo::ha::boosted([&] { return HAGetRelatedIFInfo(ifname, ip, ipLen, mask, maskLen); });
}
