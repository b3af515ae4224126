/*
 * Gives C callers the built-in rule path as a constant string.
 */
#include "vexosdk/service_port.h"

extern "C" const char *VEXOPortFwdRulePathGet(void)
{
	return VEXO_PORTFWD_RULE_PATH;
}
