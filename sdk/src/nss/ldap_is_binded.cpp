#include <cstring>

#include "vexocore/file.h"
#include "vexocore/proc.h"
#include "vexosdk/nss.h"

extern "C" int VEXOLDAPIsBinded(int *pPid)
{
	char value[8] = "";
	if (VLIBCFileGetKeyValue("/etc/vexoinfo.conf", "ldapbinded", value, sizeof value, 0) <= 0 ||
	    std::strcmp(value, "yes") != 0)
		return 0;
	// The pid is taken as recorded: whether nslcd still runs is not checked.
	const int pid = VLIBCReadPidFile("/var/run/nslcd.pid");
	if (pid < 1)
		return 0;
	if (pPid)
		*pPid = pid;
	return 1;
}
