// Placement of the system archive and side files on the upgrade volume.
#pragma once

#include "run_state.h"

// True to go on, false with run.code 26 (and run.rollback) when it failed.
bool place_archive(UPDT_RUN &run);
// Removes what the placement put on the volume.
void UPDTCleanUpgradeFiles(const UPDT_RUN &run);
