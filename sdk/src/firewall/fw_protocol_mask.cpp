/*
 * Passes 1, 2 and 3 through and turns any other value into 0.
 */
#include "vexosdk/firewall.h"

extern "C" int VEXOFwProtocolMask(int protocol)
{
	return protocol >= 1 && protocol <= 3 ? protocol : 0;
}
