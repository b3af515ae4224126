/*
 * Frees a record in one call, since unpack lays its texts in the same block.
 */
#include <cstdlib>

#include "share/share_internal.h"

extern "C" void VEXOShareFree(VEXOSHARE *share)
{
	std::free(share);
}
