/*
 * Walks to the final next pointer, so an empty list simply takes pHost as its head.
 */
#include "vexosdk/service_port.h"

extern "C" void VEXOVHostAppend(VEXO_VHOST **ppHead, VEXO_VHOST *pHost)
{
	if (!ppHead || !pHost)
		return;
	while (*ppHead)
		ppHead = &(*ppHead)->next;
	*ppHead = pHost;
}
