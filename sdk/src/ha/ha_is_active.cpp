/*
 * Returns HAIsActive's result unchanged, with no Boost around the call.
 */
#include "vexohacore/ha_node.h"
#include "vexosdk/ha.h"

extern "C" int VEXOHAIsActive(void)
{
	return HAIsActive();
}
