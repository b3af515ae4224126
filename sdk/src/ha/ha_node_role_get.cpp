/*
 * Forwards to HANodeRoleGet with a Boost held for the call.
 */
#include "ha/ha_internal.h"
#include "vexohacore/ha_node.h"
#include "vexosdk/ha.h"

extern "C" int VEXOHANodeRoleGet(void)
{
	return vexo::ha::boosted([&] { return HANodeRoleGet(); });
}
