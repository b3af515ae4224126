/*
 * Copies aside the paths selected by a request's flags and location; returns 0, or -1 when a copy
 * fails.
 */
#include "service_conf_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOServiceConfBackup(const VEXO_SERVICE_CONF_REQUEST *pRequest)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(pRequest != nullptr, -1);
		return vexo::service::backup_step(pRequest, vexo::service::BackupStep::kBackup, VEXO_SERVICE_AT) ? 0 : -1;
	});
}
