// The settings-migration engine: tables of rows {build, step, event} walked by the build the
// run starts from and the boot event.
#pragma once

#include "run_state.h"

// The settings migrations of a normal run: false when the run must go straight to its end (the
// installed release's VERSION could not be read), true otherwise.
bool config_update_stage(const UPDT_RUN &run);
// The settings-migration mode (-c event, -p version file): the exit code, 0 or -1.
int config_update_for_event(const char *szEvent, const char *szVersionFile);

// The boot events at which settings migrations run; "all" stands for every event.
enum CONFIG_UPDATE_EVENT : int {
	CONFIG_UPDATE_BEFORE_NETWORK_START = 1,
	CONFIG_UPDATE_BEFORE_SPACE_ASSEMBLE = 2,
	CONFIG_UPDATE_BEFORE_VCEMD_START = 3,
	CONFIG_UPDATE_BEFORE_SERVICE_START = 4,
	CONFIG_UPDATE_ROOT_FS_READY = 5,
	CONFIG_UPDATE_ALL = 6,
};

// One migration step: it reads and rewrites the files it works on; negative for a failure.
typedef int (*CONFIG_UPDATE_STEP)();

// One row of a migration table. A table ends with {0, nullptr, CONFIG_UPDATE_ALL}.
struct CONFIG_UPDATE_ENTRY {
	int buildnumber; // the build that introduced the step; 0: whatever build the run starts from
	CONFIG_UPDATE_STEP step;
	CONFIG_UPDATE_EVENT event;
};

// Where a migration run starts: the release installed before the upgrade.
struct CONFIG_UPDATE_INFO {
	int buildnumber;
	int smallfixnumber; // -1 when the VERSION file has none
	CONFIG_UPDATE_EVENT event;
};

// Reads the starting point from a VERSION file for an event name: 0, or -1.
int UPDTConfigUpdateInfoGet(const char *szVersionFile, const char *szEvent, CONFIG_UPDATE_INFO *pInfo);
// Runs the rows of table that apply to the starting build and the event, in table order: 0 when
// every step that ran succeeded, -1 when at least one failed (a failure never stops the rest).
int UPDTConfigUpdateRun(int buildnumber, CONFIG_UPDATE_EVENT event, const CONFIG_UPDATE_ENTRY *table);
