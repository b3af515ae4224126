/*
 * Forwards a log event to HALogMessageSend with a Boost held until the call returns.
 */
#include "ha/ha_internal.h"
#include "vexohacore/ha_log.h"
#include "vexosdk/ha.h"

extern "C" int VEXOHALogMessageSend(int logClass, int logType, const char *event, const char *user)
{
	return vexo::ha::boosted([&] { return HALogMessageSend(logClass, logType, event, user); });
}
