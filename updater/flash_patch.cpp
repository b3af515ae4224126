// The RedBoot/FIS flash patch: not part of this build yet; the run ends before it.
#include "updater_internal.h"
#include "vexocore/diag.h"

bool UPDTFisPatch()
{
	VLOG_ERR("==== The flash patch is not part of this build: the update ends here ====");
	return false;
}

int UPDTRollBack(const void *, int)
{
	return 0;
}
