// The settings-migration engine: it walks a table of rows, each naming a step, the build that
// introduced it and the boot event at which it runs. A normal upgrade runs the main table for
// every event; the boot scripts (-c) run the main table and then the boot-event table for one
// event. The tables and the steps live in migrations/.
#include <cstdlib>
#include <cstring>

#include "decimal.h"
#include "migration.h"
#include "migrations/tables.h"
#include "version.h"
#include "vexocore/diag.h"

namespace {

// Event names by value; 0 stands for none.
constexpr const char *kEventNames[] = {
	nullptr,         "before_network_start", "before_space_assemble", "before_vcemd_start",
	"before_service_start", "root_fs_ready", "all",
};

constexpr char kInstalledVersion[] = "/etc.defaults/VERSION";

} // namespace

int UPDTConfigUpdateInfoGet(const char *szVersionFile, const char *szEvent, CONFIG_UPDATE_INFO *pInfo)
{
	if (!szVersionFile || !szEvent || !pInfo) {
		VLOG_ERR("bad parameters");
		return -1;
	}
	int event = 0;
	for (int e = CONFIG_UPDATE_BEFORE_NETWORK_START; e <= CONFIG_UPDATE_ALL; e++)
		if (std::strcmp(szEvent, kEventNames[e]) == 0)
			event = e;
	if (event == 0) {
		VLOG_ERR("bad parameters: %s", szEvent);
		return -1;
	}
	pInfo->event = static_cast<CONFIG_UPDATE_EVENT>(event);

	// Read as the analysis reads the same file: a record it accepted is one this accepts.
	char value[kVersionValueSize];
	if (!version_value_get(szVersionFile, "buildnumber", value)) {
		VLOG_ERR("failed to get buildnumber from %s", szVersionFile);
		return -1;
	}
	pInfo->buildnumber = 0;
	if (!updt::parse_decimal(value, pInfo->buildnumber) || pInfo->buildnumber == 0) {
		VLOG_ERR("bad original version number: %s, event: %s", value, szEvent);
		return -1;
	}
	// No smallfixnumber, or one that is not a number: none.
	pInfo->smallfixnumber = -1;
	if (version_value_get(szVersionFile, "smallfixnumber", value) &&
	    !updt::parse_decimal(value, pInfo->smallfixnumber))
		pInfo->smallfixnumber = -1;
	VLOG_ERR("Original info before upgrade, kyrversion: %d, smallfixnumber: %d, event: %s", pInfo->buildnumber,
		 pInfo->smallfixnumber, szEvent);
	return 0;
}

int UPDTConfigUpdateRun(int buildnumber, CONFIG_UPDATE_EVENT event, const CONFIG_UPDATE_ENTRY *table)
{
	int result = 0;
	for (const CONFIG_UPDATE_ENTRY *row = table; row && row->step; row++) {
		if (row->event != event && event != CONFIG_UPDATE_ALL)
			continue;
		// Compared unsigned, as build numbers are: a negative starting build takes no row of a build.
		if (row->buildnumber != 0 &&
		    static_cast<unsigned>(row->buildnumber) < static_cast<unsigned>(buildnumber))
			continue;
		if (row->buildnumber == 0) {
			if (row->step() < 0) {
				VLOG_ERR("failed to update config for version: %d", buildnumber);
				result = -1;
			}
			continue;
		}
		VLOG_ERR("update config for version: %d", row->buildnumber);
		if (row->step() < 0) {
			VLOG_ERR("failed to exec %d", row->buildnumber);
			result = -1;
		}
	}
	return result;
}

bool config_update_stage(const UPDT_RUN &run)
{
	VLOG_ERR("==== Start config update ====");
	// A network install brings a fresh system with nothing to migrate; a group update and a
	// reinstall leave the settings alone.
	if (run.networkInstall || run.group || run.reinstall)
		return true;
	CONFIG_UPDATE_INFO info;
	// Without the release being replaced there is no build to start from: the run ends here,
	// without an error.
	if (UPDTConfigUpdateInfoGet(kInstalledVersion, kEventNames[CONFIG_UPDATE_ALL], &info) != 0)
		return false;
	if (UPDTConfigUpdateRun(info.buildnumber, info.event, kConfigUpdateTable) != 0)
		VLOG_ERR("faile to do config update");
	return true;
}

int config_update_for_event(const char *szEvent, const char *szVersionFile)
{
	CONFIG_UPDATE_INFO info;
	if (UPDTConfigUpdateInfoGet(szVersionFile, szEvent, &info) != 0)
		return -1;
	const int main = UPDTConfigUpdateRun(info.buildnumber, info.event, kConfigUpdateTable);
	const int boot = UPDTConfigUpdateRun(info.buildnumber, info.event, kBootEventTable);
	return main == 0 && boot == 0 ? 0 : -1;
}
