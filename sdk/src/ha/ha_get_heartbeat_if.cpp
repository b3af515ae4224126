/*
 * Forwards to HAGetHeartbeatIF with a Boost held for the length of the call.
 */
#include "ha/ha_internal.h"
#include "vexohacore/ha_conf.h"
#include "vexosdk/ha.h"

extern "C" int VEXOHAGetHeartbeatIF(char *buf, int size)
{
	return vexo::ha::boosted([&] { return HAGetHeartbeatIF(buf, size); });
}
