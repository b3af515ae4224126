/*
 * Turns a host number into its directory, 3 into "host3/", and lets VEXOEBoxIsHostDir decide.
 */
#include <cstdio>

#include "vexosdk/ebox.h"

extern "C" int VEXOEBoxIsHostDirNum(unsigned int hostNumber)
{
	char dir[64];
	std::snprintf(dir, sizeof dir, VEXO_EBOX_SCSI_HOST_DIR "host%u/", hostNumber);
	return VEXOEBoxIsHostDir(dir);
}
