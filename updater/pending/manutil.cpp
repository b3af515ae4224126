// TEMPORARY stand-in for the SDK's USB-boot predicate, until the boot device functions land;
// delete with updater/pending_decls.h.
#include <cstdio>

#include "pending_decls.h"

extern "C" int VEXOManutilIsUsbBoot(void)
{
	FILE *f = std::fopen("/proc/sys/kernel/vexo_dyn_module", "re");
	if (!f)
		return 0;
	int value = 0;
	int got = std::fscanf(f, "%d", &value);
	std::fclose(f);
	return got == 1 && value != 0;
}
