// The boot-partition image patch: not part of this build yet; the run ends before it.
#include "updater_internal.h"
#include "vexocore/diag.h"

namespace {

bool not_built()
{
	VLOG_ERR("==== The boot patch is not part of this build: the update ends here ====");
	return false;
}

} // namespace

bool UPDTBootDevicePatch()
{
	return not_built();
}

bool UPDTUbiPatch()
{
	return not_built();
}

bool UPDTEmmcPatch()
{
	return not_built();
}

int VEXOBootRestorePatch(UPDT_PATCH_INFO *, int)
{
	return 0;
}

int UPDTUbifsRestore()
{
	return 0;
}
