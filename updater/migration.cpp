// The settings migrations: not part of this build yet.
#include "updater_internal.h"
#include "vexocore/diag.h"

bool UPDTConfigUpdateStage()
{
	VLOG_ERR("==== The settings migration is not part of this build: the update ends here ====");
	return false;
}

int UPDTConfigUpdateMode(const char *szEvent, const char *szVersionFile)
{
	VLOG_ERR("settings migration is not available in this build: event [%s], version file [%s]", szEvent,
		 szVersionFile);
	return -1;
}
