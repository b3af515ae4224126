/*
 * Frees host records with their device lists and chip chains. The first handle is embedded in the
 * record, so only what is chained behind it is freed separately.
 */
#include <cstdlib>

#include "vexosdk/ebox.h"

extern "C" void VEXOEBoxHostInfoFree(VEXO_EBOX_HOST_INFO *list)
{
	while (list) {
		VEXO_EBOX_HOST_INFO *next = list->next;
		VLIBCSzListFree(list->pDevList);
		VEXOEBoxHandleFree(list->handle.chain);
		std::free(list);
		list = next;
	}
}
