/*
 * Frees a chain of handles, the first included, so each must be a separate heap block.
 */
#include <cstdlib>

#include "vexosdk/ebox.h"

extern "C" void VEXOEBoxHandleFree(VEXO_EBOX_HANDLE *first)
{
	while (first) {
		VEXO_EBOX_HANDLE *next = first->chain;
		std::free(first);
		first = next;
	}
}
