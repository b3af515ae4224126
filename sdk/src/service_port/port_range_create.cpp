/*
 * Allocates a zeroed, empty port range, or returns null with the error set.
 */
#include <cstdlib>

#include "vexocore/diag.h"
#include "vexosdk/service_port.h"

extern "C" VLIB_PORT_RANGE *VLIBPortRangeCreate(void)
{
	auto *range = static_cast<VLIB_PORT_RANGE *>(std::calloc(1, sizeof(VLIB_PORT_RANGE)));
	if (!range) {
		VERR(VLIBC_ERR_NO_MEMORY);
		VLOG_ERR("Out of memory.");
	}
	return range;
}
