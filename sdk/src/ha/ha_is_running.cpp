/*
 * Returns HAIsRunning's result unchanged, with no Boost around the call.
 */
#include "vexohacore/ha_node.h"
#include "vexosdk/ha.h"

extern "C" int VEXOHAIsRunning(void)
{
	return HAIsRunning();
}
