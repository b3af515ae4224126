/*
 * Stores the home share recycle bin setting: 1 is "yes", every other value "no".
 */
#include "vexocore/info.h"
#include "vexosdk/share.h"

extern "C" int VEXORecycleHomeShareStatusSet(int on)
{
	return VLIBCINFOSetKeyValue("enable_homeshare_recyclebin", on == 1 ? "yes" : "no");
}
