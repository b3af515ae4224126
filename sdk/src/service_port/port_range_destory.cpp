/*
 * Frees a range together with its port list; null is ignored.
 */
#include <cstdlib>

#include "vexosdk/service_port.h"

extern "C" void VLIBPortRangeDestory(VLIB_PORT_RANGE *pRange)
{
	if (!pRange)
		return;
	VEXOServiceConfPortsFree(pRange->head);
	std::free(pRange);
}
