/*
 * Releases p with free, so it must come from malloc or be null.
 */
#include <cstdlib>

#include "vexocore/bdb.h"

extern "C" void VLIBCBdbFree(void *p)
{
	std::free(p);
}
