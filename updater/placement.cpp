// The placement of the system archive: not part of this build yet; the run ends before it.
#include "updater_internal.h"
#include "vexocore/diag.h"

bool UPDTPlaceArchive()
{
	VLOG_ERR("==== The archive placement is not part of this build: the update ends here ====");
	return false;
}

void UPDTCleanUpgradeFiles() {}
