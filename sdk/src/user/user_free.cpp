/*
 * One free is enough, as VEXOUserAlloc keeps the strings in the user's own block.
 */
#include <cstdlib>

#include "vexosdk/user.h"

extern "C" void VEXOUserFree(VEXOUSER *pUser)
{
	std::free(pUser);
}
