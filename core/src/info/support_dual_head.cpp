/*
 * Checks the defaults file for support_dual_head set to "yes", without a Cached slot.
 */
#include "info_internal.h"
#include "vexocore/file.h"
#include "vexocore/info.h"

extern "C" int VLIBCSupportDualHead(void)
{
	return VLIBCFileCheckKeyValue(vexo::info::kDefaultsFile, "support_dual_head", "yes", 0);
}
