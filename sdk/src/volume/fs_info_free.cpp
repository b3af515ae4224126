/*
 * Frees one record from FSInfoGet or FSInfoGetAll; null is accepted.
 */
#include <cstdlib>

#include "vexosdk/volume.h"

extern "C" void FSInfoFree(FS_INFO *info)
{
	std::free(info);
}
