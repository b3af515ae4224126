/*
 * Releases an array obtained from VEXONetStatInit; free accepts null.
 */
#include <cstdlib>

#include "vexosdk/net.h"

extern "C" void VEXONetStatFree(NETSTAT *pStats)
{
	std::free(pStats);
}
