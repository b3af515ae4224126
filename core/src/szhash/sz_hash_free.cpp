/*
 * Slots, strings and index share one block, so a single free ends them all.
 */
#include <cstdlib>

#include "vexocore/szhash.h"

extern "C" void VLIBCSzHashFree(VLIBSZHASH *pHash)
{
	std::free(pHash);
}
