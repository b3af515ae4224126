/*
 * Frees a chain of mount records; null counts as an empty chain.
 */
#include <cstdlib>

#include "vexosdk/volume.h"

extern "C" void VEXOMountVolInfoFree(VEXOMOUNTVOLINFO *list)
{
	while (list) {
		VEXOMOUNTVOLINFO *next = list->next;
		std::free(list);
		list = next;
	}
}
