// The import driver's internals: its steps, and the driver itself over any list of services,
// which the exported import runs on the registered ones.
#pragma once

#include "service_record.hpp"
#include "vexobackup/confbkp.h"
#include "vexobackup/confbkp_export.h"
#include "vexobackup/confbkp_util.h"
#include "vexobackup/restore_status.hpp"

namespace vexo::confbkp {

int import_v3_with(Services services, const char *tmpBkpPath, VLIBSZLIST *pServiceList,
		   VLIBSZLIST *pShareList, int overwrite, const char *szOpUserName, int fast, const char *szTaskId);

// The steps.
int ConfBkpOpUserSet(VEXO_CONFBKP *pConfbkp, const char *szUser);
// 0 no conflict, 1 a conflict (err_code 3 and its event), -1 failure.
int CheckIsPortConflict(Services services, VEXO_CONFBKP *pConfbkp, VEXO::Backup::RestoreStatus &status);
int ConfBkpStopAllServices();
void ConfBkpStartAllServices();
// Imports one selected service through its import function. 0 (also when not selected) or -1.
int ConfBkpServiceImport(Services services, VEXO_CONFBKP *pConfbkp, const char *szKey,
			 VEXO::Backup::RestoreStatus &status);

} // namespace vexo::confbkp
