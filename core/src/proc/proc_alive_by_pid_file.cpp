/*
 * Passes signal 0, which kill() checks but does not deliver.
 */
#include "vexocore/proc.h"

extern "C" int VLIBCProcAliveByPidFile(const char *szPidFile)
{
	return VLIBCProcSignalByPidFile(szPidFile, 0) == 0 ? 1 : 0;
}
