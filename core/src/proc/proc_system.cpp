/*
 * Runs a shell command and returns system()'s wait status undecoded: exit code 1 arrives as 256.
 */
#include <cstdlib>

#include "vexocore/diag.h"
#include "vexocore/proc.h"

extern "C" int VLIBCProcSystem(const char *szCmd)
{
	VCHECK_PARAM(szCmd != nullptr, -1);
	return std::system(szCmd);
}
