// Storage report profiles as JSON, one row per profile.
#include <string>
#include <vector>

#include "util/sqlite.hpp"
#include "service/service_int.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_service.h"
#include "vexobackup/confbkp_sql.h"
#include "vexocore/error.h"
#include "vexoos/report.h"
#include "service_record.hpp"

namespace {

// Size in bytes of the buffer that receives one profile's JSON.
constexpr int kJsonSize = 81920;

} // namespace

extern "C" int VEXOConfbkpReportExport(VEXO_CONFBKP *pConfbkp)
{
	CONFBKP_NEED_DB(pConfbkp, "Bad parameter");
	return vexo::guard(-1, [&] {
		VLIBSZLIST *list = VLIBCSzListAlloc(1024);
		if (!list) {
			CONFBKP_ERR("Out of memory!");
			return -1;
		}
		const int n = VexoDarEnumProfile(&list, 1);
		if (n < 0) {
			CONFBKP_ERR("Enum report profile failed!");
			VLIBCSzListFree(list);
			return -1;
		}
		// One heap buffer is reused for all profiles; each successful conversion overwrites the
		// last, and its row is inserted before the next one starts.
		std::vector<char> json(kJsonSize);
		int result = 0;
		// Failures are treated differently. A profile that can't be converted is logged and left
		// out while result stays 0, so the export continues. An empty name or a failed insert sets
		// -1, which ends the loop through its condition.
		for (int i = 0; result == 0 && i < n; i++) {
			const char *profile = VLIBCSzListGet(list, i);
			if (!profile || !*profile) {
				CONFBKP_ERR("Bad parameter");
				result = -1;
			} else if (VexoDarProfileToJson(profile, json.data(), kJsonSize) < 0) {
				CONFBKP_ERR("report profile to json failed, profile=%s", profile);
			} else if (CONFBKP_SQL_RUN(pConfbkp, "insert into confbkp_storage_report_table values(?, ?);", profile,
						   json.data()) != 0) {
				result = -1;
			}
			if (result != 0)
				CONFBKP_ERR("ReportInfoInsertDB fail");
		}
		// Profile names point into this list, so it is freed only after the loop.
		VLIBCSzListFree(list);
		return result;
	});
}

extern "C" int VEXOConfbkpReportImport(VEXO_CONFBKP *pConfbkp)
{
	CONFBKP_NEED_DB(pConfbkp, "Bad parameter");
	return vexo::guard(-1, [&] {
		return vexo::confbkp::each_row(pConfbkp, "SELECT * FROM 'confbkp_storage_report_table';",
					       [&](char **t, int rows, int cols, int i) {
			const char *profile = ConfBkpDBGetValue(t, rows, cols, i, "profile");
			const char *json = ConfBkpDBGetValue(t, rows, cols, i, "json_config");
			// A missing column is an error and returns -1 for the row. An empty name or empty JSON
			// is passed over without a message.
			if (!profile || !json) {
				CONFBKP_ERR("%s", !profile ? "Got a bad protocol_type!" : "Got a bad state!");
				CONFBKP_ERR("ParseQueryResult fail, i=[%d]", i);
				return -1;
			}
			// A profile that can't be saved is only logged, and the row still returns 0, so one
			// refused profile doesn't fail the restore.
			if (*profile && *json && VexoDarProfileSaveByJson(profile, json) < 0)
				CONFBKP_ERR("Save config failed, profile=[%s], json=[%s]", profile, json);
			return 0;
		});
	});
}

namespace {

constexpr vexo::confbkp::ConfbkpService kReport = {
	.key = "diskreport",
	.text = "confbackup:confbkp_disk_report",
	.rank = 200,
	.exportFn = VEXOConfbkpReportExport,
	.importFn = VEXOConfbkpReportImport,
	.logEvent = 0x12100127,
	.importRank = 180,
	.tree = vexo::confbkp::TreeGroup::Other,
};
CONFBKP_SERVICE(kReport);

} // namespace
