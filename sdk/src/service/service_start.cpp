/*
 * Starts a service with its dependencies, or leaves it paused when something it needs is not
 * ready. VLIBServiceStart reads the status and hands a service that is not running to start, then
 * turns the Outcome into a return code, log lines and events. Resources are checked first, then
 * disabled dependencies, then conflicts, and only after that is anything stopped or started. The
 * force argument lifts the dependency and conflict refusals, not the resource check.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

using vexo::svc::List;

namespace {

enum class Outcome { Started, Running, Paused, Failed };

// The start after the status said it is not running.
Outcome start(const char *service, int force)
{
	// The dependencies, and the resources and conflicts of the whole set.
	List deps, conflicts;
	if (vexo::svc::traverse(service, false, deps.addr()) != 0)
		return Outcome::Failed;
	// The service joins the list so that its own resources and conflicts are checked, and is
	// popped again before the status filters run on its dependencies.
	vexo::svc::push(deps, service);
	const int ready = vexo::svc::resources_ready(deps.get(), VEXO_SERVICE_INFO_VOLUME | VEXO_SERVICE_INFO_SHARE |
									 VEXO_SERVICE_INFO_CUSTOM, nullptr);
	if (ready < 0)
		return Outcome::Failed;
	if (ready == 0) {
		VERR(VEXO_SERVICE_ERR_RESOURCE);
		if (VLIBServicecfgRunKeySet(service, VEXO_SERVICE_RUNKEY_PAUSE) != 0)
			VLOG(LOG_ERR, "Failed to set service [%s] runekey to pause." VERR_FMT, service, VERR_ARGS);
		else
			VLOG(LOG_INFO, "vexoservice: required resource/service is not ready, change [%s] status to pause." VERR_FMT,
			     service, VERR_ARGS);
		return Outcome::Paused;
	}
	if (VLIBServiceConflictServGet(deps.get(), conflicts.addr()) != 0)
		return Outcome::Failed;
	VLIBCSzListPop(deps.get());

	List disabled;
	// The first call copies the disabled dependencies out. The other two filter in place: deps
	// keeps what is not running, conflicts keeps what is not disabled.
	if (VLIBServiceStatusSelect(deps.get(), VEXO_SERVICE_STATUS_DISABLED, disabled.addr()) != 0 ||
	    VLIBServiceStatusSelect(deps.get(), ~VEXO_SERVICE_STATUS_RUNNING & 0xF, nullptr) != 0 ||
	    VLIBServiceStatusSelect(conflicts.get(), ~VEXO_SERVICE_STATUS_DISABLED & 0xF, nullptr) != 0)
		return Outcome::Failed;
	if (!force && disabled.size() > 0) {
		VERR(VEXO_SERVICE_ERR_DEPENDENCY);
		VLIBServicecfgRunKeySet(service, VEXO_SERVICE_RUNKEY_PAUSE);
		VLOG(LOG_INFO, "vexoservice: imcomplete dependency, change [%s] status to pause." VERR_FMT, service, VERR_ARGS);
		VERR(VEXO_SERVICE_ERR_DEPENDENCY);
		return Outcome::Paused;
	}
	if (!force && conflicts.size() > 0) {
		VERR(VEXO_SERVICE_ERR_CONFLICT);
		return Outcome::Failed;
	}

	// Under force, disabled dependencies are still in deps, so they are started and enabled too.
	vexo::svc::push(deps, service);
	// Conflicts get this far only under force, and each forced stop takes its enabled dependents
	// along.
	for (int i = 0; i < conflicts.size(); ++i)
		if (VLIBServiceStop(conflicts[i], 1) != 0)
			return Outcome::Failed;
	// Dependencies first, the service last; what started stays started when a later one fails.
	for (int i = 0; i < deps.size(); ++i)
		if (VLIBServiceInitJobAction(deps[i], VEXO_SERVICE_ACTION_START) != 0 ||
		    VLIBServicecfgRunKeySet(deps[i], VEXO_SERVICE_RUNKEY_ENABLE) != 0)
			return Outcome::Failed;
	return Outcome::Started;
}

} // namespace

extern "C" int VLIBServiceStart(const char *szService, int force)
{
	return vexo::guard(-1, [&] {
		if (vexo::svc::refused(szService, VEXO_SRC_FILE, __LINE__))
			return -1;
		VLOG(LOG_INFO, "vexoservice: [%s] starting ...", szService);
		int status = 0;
		Outcome outcome = Outcome::Failed;
		// A failed status read keeps the initial Failed and ends in the default case.
		if (VLIBServiceStatusGet(szService, &status) == 0)
			outcome = status == VEXO_SERVICE_STATUS_RUNNING ? Outcome::Running : start(szService, force);
		switch (outcome) {
		case Outcome::Running:
			VLOG(LOG_INFO, "vexoservice: [%s] is already started.", szService);
			return 0;
		case Outcome::Paused:
			return -2;
		case Outcome::Started:
			vexo::svc::emit_action(szService, "start");
			VLOG(LOG_INFO, "vexoservice: [%s] started.", szService);
			vexo::svc::log_event(szService, VEXO_SERVICE_EVENT_START_OK);
			return 0;
		default:
			VLOG(LOG_ERR, "vexoservice: [%s] start failed." VERR_FMT, szService, VERR_ARGS);
			vexo::svc::log_event(szService, VEXO_SERVICE_EVENT_START_FAIL);
			return -1;
		}
	});
}
