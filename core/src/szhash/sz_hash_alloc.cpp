/*
 * Creates a hash with the default slot count, raising small sizes to the minimum.
 */
#include <algorithm>

#include "sz_hash_internal.h"

extern "C" VLIBSZHASH *VLIBCSzHashAlloc(int cbSize)
{
	using namespace vexo::szhash;
	return VLIBCSzHashAllocator(kInitialSlots, std::max(cbSize, kMinSize));
}
