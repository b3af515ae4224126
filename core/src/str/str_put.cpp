/*
 * Frees a heap text such as VLIBCStrGet returns; NULL does nothing.
 */
#include <cstdlib>

#include "vexocore/str.h"

extern "C" void VLIBCStrPut(char *sz)
{
	std::free(sz);
}
