/*
 * Frees the single block that VLIBCProcGetByPid allocates; NULL is accepted.
 */
#include <cstdlib>

#include "vexocore/proc.h"

extern "C" void VLIBCProcInfoFree(VLIBPROCINFO *pInfo)
{
	std::free(pInfo);
}
