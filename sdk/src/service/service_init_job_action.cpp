/*
 * Carries out one action on a service, through its configured hook when there is one and through
 * its upstart jobs otherwise. A hook replaces the job call altogether, so the jobs then only have
 * their mode changed. The run key is not touched here: a caller that changes it, such as
 * set_and_act, does so before the call.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServiceInitJobAction(const char *szService, int action)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szService, -1);
		if (action < VEXO_SERVICE_ACTION_START || action > VEXO_SERVICE_ACTION_PAUSE) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		// Indexed by action, so the words must keep the order of the action constants; the second
		// "stop" is what a hook is given for a pause.
		static const char *const kWords[] = {"start", "stop", "restart", "reload", "stop"};
		const bool stopping = action == VEXO_SERVICE_ACTION_STOP || action == VEXO_SERVICE_ACTION_PAUSE;
		char hook[256] = "";
		const int hooked = VLIBServicecfgActionHookGet(szService, action, hook, sizeof hook);
		if (hooked < 0)
			return -1;
		if (hooked == 1) {
			// The hook does the work; the jobs only follow it into manual mode (but for jobs an
			// enabled service still uses) and back to automatic after a start.
			if (stopping && VLIBServicectlServiceJobModeSet(szService, 1) != 0)
				return -1;
			if (!vexo::svc::run_hook(hook, kWords[action])) {
				VERR(VLIBC_ERR_EXEC);
				VLOG(LOG_ERR, "Failed to exec [%s] [%s]" VERR_FMT, hook, kWords[action], VERR_ARGS);
				return -1;
			}
			// Reached only after the hook succeeded, so a failed start does not change the job
			// mode.
			if (action == VEXO_SERVICE_ACTION_START && VLIBServicectlServiceJobModeSet(szService, 0) != 0)
				return -1;
			return 0;
		}
		vexo::svc::List jobs;
		if (VLIBServicecfgConfigInfoGet(szService, VEXO_SERVICE_INFO_UPSTART, jobs.addr()) != 0)
			return -1;
		switch (action) {
		case VEXO_SERVICE_ACTION_START:
			if (VLIBServicectlJobSetStart(jobs.get(), 1) != 0) {
				VLOG(LOG_ERR, "InitJobStart failed, " VERR_FMT, VERR_ARGS);
				return -1;
			}
			return 0;
		case VEXO_SERVICE_ACTION_RESTART:
			if (VLIBServicectlJobSetRestart(jobs.get(), 1) != 0) {
				VLOG(LOG_ERR, "InitJobRestart failed, " VERR_FMT, VERR_ARGS);
				return -1;
			}
			return 0;
		case VEXO_SERVICE_ACTION_RELOAD:
			if (VLIBServicectlJobSetReload(jobs.get(), 1) != 0) {
				VLOG(LOG_ERR, "InitJobReload failed, " VERR_FMT, VERR_ARGS);
				return -1;
			}
			return 0;
		// The range check above leaves only stop and pause for this branch. Without a hook both
		// stop the jobs in the same way.
		default:
			if (VLIBServicectlJobSetStop(jobs.get(), 1) != 0) {
				VLOG(LOG_ERR, "InitJobStop failed, " VERR_FMT, VERR_ARGS);
				return -1;
			}
			return 0;
		}
	});
}
