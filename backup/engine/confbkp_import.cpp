// The import driver: restores an opened current-format backup service by service, between a
// stop and a restart of the system's services, with its progress in the restore task.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "import_int.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_import.h"
#include "vexocore/info.h"
#include "vexocore/szlist.h"
#include "vexoos/netservice.h"
#include "vexoos/port_range.h"
#include "vexosdk/log.h"
#include "vexosdk/service_port.h"
#include "vexosdk/user.h"

namespace {

// The network services stopped around an import, and the reason the application services are
// paused for.
constexpr unsigned kNetServices = 0x7C7ED7FD;
constexpr char kPauseReason[] = "vexobackup-import-conf";

constexpr unsigned kEventRestored = 0x12100042;
constexpr unsigned kEventPortConflict = 0x12100124;
constexpr int kEventLevel = 3;
constexpr int kEventLevelDone = 1;

#define CONFBKP_NOTE(fmt, ...) confbkp_message(3, "%s:%d " fmt, VEXO_SRC_FILE, __LINE__, ##__VA_ARGS__)

void event(int level, unsigned id, const char *s1)
{
	if (VEXOLogSet1(VEXO_LOG_TYPE_BACKUP, level, id, s1, "", "", "") != 0)
		CONFBKP_ERR("VEXOLogSet1() failed, vexoerr=" VERR_FMT, VERR_ARGS);
}

void ports_free(CONFBKP_PORT *p)
{
	while (p) {
		CONFBKP_PORT *next = p->next;
		std::free(p->szService);
		std::free(p);
		p = next;
	}
}

// The shared folders' step: all of the backup's when the service is selected, else those of
// the list, through the service's own import and not through the table.
int share_import(const vexo::confbkp::ConfbkpService &share, VEXO_CONFBKP *ctx, VLIBSZLIST *shares,
		 VEXO::Backup::RestoreStatus &status)
{
	const bool all = ConfBkpIsRstService(ctx, share.key) == 1;
	if (!all && (!shares || shares->nItem == 0))
		return 0;
	CONFBKP_NOTE("CONFBKP_SHARE IMPORT!");
	status.currentServiceSet(share.key, share.text);
	if (share.shareImport(ctx, all ? 1 : 0, shares) == 0)
		return 0;
	CONFBKP_ERR("Failed to VEXOConfbkpShareImport!");
	event(kEventLevel, share.logEvent, "");
	status.failedServiceSet(share.key, share.text);
	return -1;
}

// What one port check holds; all of it goes when the check ends.
struct PortCheck {
	VLIBSZLIST *names = VLIBCSzListAlloc(1024);
	VLIB_PORT_RANGE *range = VLIBPortRangeCreate();
	CONFBKP_PORT *ports = nullptr;
	VEXO_SERVICE_CONF_PORT *conflicts = nullptr;
	char *text = nullptr;

	PortCheck() = default;
	PortCheck(const PortCheck &) = delete;
	PortCheck &operator=(const PortCheck &) = delete;
	~PortCheck()
	{
		VEXOServiceConfPortsFree(conflicts);
		VLIBPortRangeDestory(range);
		ports_free(ports);
		VLIBCSzListFree(names);
		std::free(text);
	}
};

// The ports of every service to restore, into check's range, and the services that open them;
// a reader that fails is logged and passed over. false when the range or list cannot grow.
bool read_ports(vexo::confbkp::Services services, VEXO_CONFBKP *pConfbkp, PortCheck &check)
{
	for (const vexo::confbkp::ConfbkpService *s : vexo::confbkp::port_order(services))
		if (ConfBkpIsRstService(pConfbkp, s->key) == 1 && s->portReader(pConfbkp, &check.ports) != 0)
			CONFBKP_ERR("%s() failed", s->portReaderName);
	for (const CONFBKP_PORT *p = check.ports; p; p = p->next) {
		VEXO_SERVICE_CONF_PORT entry{0, 0, 0, p->port, p->port, nullptr};
		if (VLIBPortRangeAdd(check.range, &entry) != 0) {
			CONFBKP_ERR("Failed to VLIBPortRangeAdd().");
			return false;
		}
		if (VLIBCSzListPush(&check.names, p->szService) < 0) {
			CONFBKP_ERR("VLIBCSzListPush() failed");
			return false;
		}
	}
	return true;
}

// The services that open the ports, comma-separated in at most 1023 characters: they do not
// conflict with themselves.
std::string self_services(const VLIBSZLIST *names)
{
	char skip[1024] = "";
	std::size_t used = 0;
	for (int i = 0; i < names->nItem; i++) {
		const int n = std::snprintf(skip + used, sizeof skip - used, "%s%s", i ? "," : "", VLIBCSzListGet(names, i));
		if (n < 0 || used + static_cast<std::size_t>(n) >= sizeof skip)
			break;
		used += static_cast<std::size_t>(n);
	}
	return skip;
}

// Marks the restore as stopped by a port conflict and logs the event with the ports taken.
void report_conflicts(const VEXO_SERVICE_CONF_PORT *conflicts, VEXO::Backup::RestoreStatus &status)
{
	status.errSet(3, true);
	VLIB_PORT_RANGE *taken = VLIBPortRangeCreate();
	char *takenText = nullptr;
	if (!taken) {
		CONFBKP_ERR("Out of memory");
	} else {
		for (const VEXO_SERVICE_CONF_PORT *p = conflicts; p; p = p->next) {
			VEXO_SERVICE_CONF_PORT entry{0, p->isRange, 0, p->from, p->to, nullptr};
			if (VLIBPortRangeAdd(taken, &entry) != 0)
				CONFBKP_ERR("Failed to VLIBPortRangeAdd().");
		}
		if (VLIBPortRangeExport(taken, &takenText) < 0)
			CONFBKP_ERR("Failed to VLIBPortRangeExport().");
	}
	event(kEventLevel, kEventPortConflict, takenText ? takenText : "");
	VLIBPortRangeDestory(taken);
	std::free(takenText);
}

} // namespace

namespace vexo::confbkp {

int ConfBkpOpUserSet(VEXO_CONFBKP *pConfbkp, const char *szUser)
{
	VCHECK_ARG(pConfbkp != nullptr && szUser != nullptr, -1);
	VEXOUSER *user = nullptr;
	if (VEXOUserGet(szUser, &user) < 0 || !user) {
		CONFBKP_ERR("VEXOUserGet() failed, name=[%s], vexoerr=" VERR_FMT, szUser, VERR_ARGS);
		VEXOUserFree(user);
		return -1;
	}
	pConfbkp->opUid = static_cast<int>(user->uid);
	VEXOUserFree(user);
	if (!ConfbkpStrDup(&pConfbkp->szOpUser, szUser))
		return -1;
	return 0;
}

int CheckIsPortConflict(Services services, VEXO_CONFBKP *pConfbkp, VEXO::Backup::RestoreStatus &status)
{
	if (!pConfbkp) {
		CONFBKP_ERR("Bad parameter.");
		return -1;
	}
	PortCheck check;
	if (!check.names) {
		CONFBKP_ERR("Failed to VLIBCSzListAlloc()");
		return -1;
	}
	if (!check.range) {
		CONFBKP_ERR("Failed to VLIBPortRangeCreate()");
		return -1;
	}
	if (!read_ports(services, pConfbkp, check))
		return -1;
	if (check.range->count == 0)
		return 0;
	if (VLIBPortRangeExport(check.range, &check.text) < 0) {
		CONFBKP_ERR("Failed to VLIBPortRangeExport().");
		return -1;
	}
	const std::string skip = self_services(check.names);
	const int rc = VLIBIsPortConflict(skip.c_str(), check.text, "tcp", VLIB_PORT_CHECK_FIREWALL | VLIB_PORT_CHECK_SETTINGS,
					  &check.conflicts);
	if (rc == 1)
		report_conflicts(check.conflicts, status);
	return rc;
}

int ConfBkpStopAllServices()
{
	VLOG_ERR("=====[restoring config] stop all the services start[%X]=====", kNetServices);
	VLIB_NET_SERVICE_RESULT result{};
	if (VLIBNetService(kNetServices, VLIB_NET_SERVICE_ACTION_STOP, &result) == -1) {
		CONFBKP_ERR("VLIBNetService() failed!! services=[%X], action=[ACTION_STOP]", kNetServices);
		return -1;
	}
	if (VLIBServiceTypePauseByReason(VLIB_SERVICE_TYPE_APP, kPauseReason) != 0) {
		CONFBKP_ERR("VLIBServiceTypePauseByReason(APP) failed");
		return -1;
	}
	VLOG_ERR("=====[restoring config] stop all the services end=====");
	return 0;
}

void ConfBkpStartAllServices()
{
	VLOG_ERR("=====[restoring config] start all the services start[%X]=====", kNetServices);
	if (VLIBServiceTypeResumeByReason(VLIB_SERVICE_TYPE_APP, kPauseReason) != 0)
		CONFBKP_ERR("VLIBServiceTypeResumeByReason(APP) failed");
	VLIB_NET_SERVICE_RESULT result{};
	if (VLIBNetService(kNetServices, VLIB_NET_SERVICE_ACTION_START, &result) == -1)
		CONFBKP_ERR("VLIBNetService() failed!! services=[%X], action=[ACTION_START]", kNetServices);
	VLOG_ERR("=====[restoring config] start all the services end=====");
}

int ConfBkpServiceImport(Services services, VEXO_CONFBKP *pConfbkp, const char *szKey,
			 VEXO::Backup::RestoreStatus &status)
{
	if (ConfBkpIsRstService(pConfbkp, szKey) != 1)
		return 0;
	const ConfbkpService *row = service_find(services, szKey);
	if (!row) {
		CONFBKP_ERR("Unknown service=[%s]", szKey);
		return -1;
	}
	status.currentServiceSet(szKey, row->text);
	if (!row->importFn || row->importFn(pConfbkp) == 0)
		return 0;
	CONFBKP_ERR("Fail to import [%s]", szKey);
	if (VEXOLogSet1(VEXO_LOG_TYPE_BACKUP, kEventLevel, row->logEvent, "", "", "", "") != 0)
		CONFBKP_ERR("VEXOLogSet1() failed, vexoerr=[" VERR_FMT, VERR_ARGS);
	status.failedServiceSet(szKey, row->text);
	return -1;
}

int import_v3_with(Services services, const char *tmpBkpPath, VLIBSZLIST *pServiceList,
		   VLIBSZLIST *pShareList, int overwrite, const char *szOpUserName, int fast, const char *szTaskId)
{
	VCHECK_ARG(__null != tmpBkpPath, -1);
	VCHECK_ARG(__null != pServiceList, -1);
	VCHECK_ARG(__null != szOpUserName, -1);
	VCHECK_ARG(NULL != szTaskId, -1);
	return vexo::guard(-1, [&] {
		// Made before the services are stopped, so that no allocation between the stop and the
		// restart can skip the restart.
		const ServiceOrder order = import_order(services);
		VEXO::Backup::RestoreStatus status(szTaskId);
		bool stepFailed = false, serviceFailed = false, stopped = false;
		VEXO_CONFBKP *ctx = ConfBkpAllocV3(tmpBkpPath, pServiceList, overwrite);
		if (!ctx) {
			CONFBKP_ERR("ConfBkpAllocV3() failed");
			stepFailed = true;
		} else if (ConfBkpOpUserSet(ctx, szOpUserName) != 0) {
			CONFBKP_ERR("ConfBkpOpUserSet() failed, szOpUserName=[%s]", szOpUserName);
			stepFailed = true;
		} else if (CheckIsPortConflict(services, ctx, status) != 0) {
			CONFBKP_ERR("CheckIsPortConflict() failed");
			stepFailed = true;
		} else {
			if (!fast) {
				status.statusSet("stopping_system_service");
				stopped = true;
				stepFailed = ConfBkpStopAllServices() != 0;
			}
			for (const ConfbkpService *s : order) {
				if (stepFailed)
					break;
				int rc = 0;
				if (s->shareImport)
					rc = share_import(*s, ctx, pShareList, status);
				else if (service_supported(*s))
					rc = ConfBkpServiceImport(services, ctx, s->key, status);
				// A failing service never stops the others.
				serviceFailed = serviceFailed || rc != 0;
			}
			if (!stepFailed)
				CONFBKP_NOTE("VEXOConfbkpImport Success");
		}
		serviceFailed = !status.isServiceOK() || serviceFailed;
		if (ctx) {
			if (VEXOConfbkpClose(ctx) != 0)
				CONFBKP_ERR("VEXOConfbkpClose Faild!");
			std::free(ctx);
		}
		// Whatever failed after the stop, the services come back.
		if (stopped) {
			status.statusSet("starting_system_service");
			if (VEXOVexologd(0) != 0)
				CONFBKP_ERR("Failed to update vexologd runkey");
			ConfBkpStartAllServices();
		}
		if (stepFailed || serviceFailed) {
			status.failedSet();
			return -1;
		}
		if (pServiceList->nItem > 0)
			event(kEventLevelDone, kEventRestored, "");
		return 0;
	});
}

} // namespace vexo::confbkp

namespace VEXO::Backup {

int VEXOConfBkpImportV3(const char *tmpBkpPath, VLIBSZLIST *pServiceList, VLIBSZLIST *pShareList, int overwrite,
			const char *szOpUserName, int fast, const char *szTaskId)
{
	return vexo::confbkp::import_v3_with(vexo::confbkp::services(), tmpBkpPath, pServiceList, pShareList,
					     overwrite, szOpUserName, fast, szTaskId);
}

int VEXOConfBkpImportDomainLdap(const char *szFolder, VLIBSZLIST *pServiceList, const char *szTaskId)
{
	return vexo::guard(-1, [&] {
		RestoreStatus status(szTaskId);
		VEXO_CONFBKP *ctx = ConfBkpAllocV3(szFolder, pServiceList, 0);
		if (!ctx) {
			CONFBKP_ERR("ConfBkpAllocV3() failed");
			return -1;
		}
		// Its failure is in the task's failed services; the restore goes on.
		const vexo::confbkp::Services all = vexo::confbkp::services();
		if (const vexo::confbkp::ConfbkpService *directory = vexo::confbkp::directory_service(all))
			(void)vexo::confbkp::ConfBkpServiceImport(all, ctx, directory->key, status);
		VEXOConfbkpClose(ctx);
		std::free(ctx);
		return 0;
	});
}

} // namespace VEXO::Backup
