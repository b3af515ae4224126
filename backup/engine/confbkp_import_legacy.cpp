// The import driver of a legacy backup folder: its raw file record by record through the
// legacy routine table, between a stop and a restart of the system's services.
#include <cstdlib>
#include <cstring>

#include "import_int.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_import.h"
#include "vexobackup/confbkp_legacy.h"
#include "vexobackup/confbkp_service.h"
#include "vexobackup/confbkp_share.h"
#include "vexocore/info.h"
#include "vexosdk/log.h"

namespace {

constexpr unsigned kEventRestored = 0x12100042;
constexpr unsigned kEventShareFailed = 0x1210000c;
// The records that belong to an account restore. Shares are left out because walk() handles them
// in a branch of its own.
constexpr long kAccountRecords = CONFBKP_V1_CMD_USER | CONFBKP_V1_CMD_GROUP | CONFBKP_V1_CMD_QUOTA;
// The code of a backup that cannot be read.
constexpr int kErrUnreadable = 2;

struct Pair {
	const char *key, *text;
};

// The names shown as the current or failed service in the restore task. walk() calls this only for
// commands that passed the account mask, so the default case serves the quota record.
Pair pair_of(long command)
{
	switch (command) {
	case CONFBKP_V1_CMD_USER:
		return {"user", "controlpanel:leaf_user"};
	case CONFBKP_V1_CMD_GROUP:
		return {"group", "controlpanel:leaf_group"};
	default:
		return {"volume_quota", "confbackup:user_quota_desc"};
	}
}

void event(int type, int level, unsigned id)
{
	if (VEXOLogSet1(type, level, id, "", "", "", "") != 0)
		CONFBKP_ERR("VEXOLogSet1() failed, vexoerr=" VERR_FMT, VERR_ARGS);
}

// The record walk. false when the walk must end the import (an unknown record).
bool walk(VEXO_CONFBKP *ctx, long mask, VLIBSZLIST *shares, bool allShares, VEXO::Backup::RestoreStatus &status,
	  bool *serviceFailed)
{
	long command = 0;
	while (ConfBkpGetNextFd(ctx, &command) == 0) {
		// Looked up before the kind of record is considered, so an unknown record ends the import
		// even if nothing of its kind was asked for.
		const int idx = VEXOSysbkpIGetIdx(command);
		if (idx < 0) {
			status.errSet(kErrUnreadable, false);
			CONFBKP_ERR("unknown command [%ld]", command);
			return false;
		}
		if (command & CONFBKP_V1_CMD_SHARE) {
			// Without "all shares" and with a null or empty list there is nothing to take from
			// this record.
			if (!allShares && (!shares || shares->nItem == 0))
				continue;
			status.currentServiceSet("share", "tree:leaf_sharefolder");
			if (VEXOConfbkpShareImport(ctx, allShares ? 1 : 0, shares) != 0) {
				CONFBKP_ERR("VEXOConfbkpShareImport() failed!");
				event(VEXO_LOG_TYPE_SYSTEM, 3, kEventShareFailed);
				status.failedServiceSet("share", "tree:leaf_sharefolder");
				*serviceFailed = true;
			}
			// Share records are complete here and do not go on to the routine table.
			continue;
		}
		// With restoreUsers false the mask is 0, so each record that is not a share is passed
		// over.
		if (!(command & mask) || !grgSysRoutine[idx].importFn)
			continue;
		const Pair p = pair_of(command);
		status.currentServiceSet(p.key, p.text);
		// A failed record is noted for the final result, and the walk goes on to the next one.
		if (grgSysRoutine[idx].importFn(ctx) != 0) {
			CONFBKP_ERR("Failed to restore %s\n", grgSysRoutine[idx].szDesc);
			status.failedServiceSet(p.key, p.text);
			*serviceFailed = true;
		}
	}
	return true;
}

} // namespace

namespace VEXO::Backup {

// Two kinds of failure are kept apart: stepFailed skips the steps still to come, while
// serviceFailed lets the walk continue. Either one marks the task as failed and gives -1.
int VEXOConfBkpImportV1V2(const char *szFolder, bool restoreUsers, VLIBSZLIST *pShareList, bool allShares,
			  int overwrite, const char *szOpUserName, bool fast, const char *szTaskId)
{
	return vexo::guard(-1, [&] {
		RestoreStatus status(szTaskId ? szTaskId : "");
		const long mask = restoreUsers ? kAccountRecords : 0;
		if (!szFolder) {
			CONFBKP_ERR("parameter error");
			status.failedSet();
			return -1;
		}
		bool stepFailed = false, serviceFailed = false, stopped = false;
		VEXO_CONFBKP *ctx = ConfBkpAllocV1V2(szFolder, overwrite);
		if (!ctx) {
			status.errSet(kErrUnreadable, false);
			CONFBKP_ERR("ConfBkpAllocV1V2() failed");
			stepFailed = true;
		} else if (vexo::confbkp::ConfBkpOpUserSet(ctx, szOpUserName) != 0) {
			CONFBKP_ERR("ConfBkpOpUserSet() failed, szOpUserName=[%s]", szOpUserName ? szOpUserName : "");
			stepFailed = true;
		} else {
			if (!fast) {
				status.statusSet("stopping_system_service");
				// Set before the stop is tried, because ConfBkpStopAllServices() can fail after
				// the network services are already down; the restart below must then still run.
				stopped = true;
				stepFailed = vexo::confbkp::ConfBkpStopAllServices() != 0;
			}
			if (!stepFailed)
				stepFailed = !walk(ctx, mask, pShareList, allShares, status, &serviceFailed);
			// The application privileges of the restored accounts, once all records are in.
			if (!stepFailed && restoreUsers) {
				status.currentServiceSet("app_privilege", "tree:leaf_appprivilege");
				if (VEXOConfbkpAppPrivilegeImportV1V2(ctx) != 0) {
					CONFBKP_ERR("VEXOConfbkpAppPrivilegeImportV1V2() failed");
					status.failedServiceSet("app_privilege", "tree:leaf_appprivilege");
					// Unlike a failed record, this counts as a failed step, though the services
					// are still restarted and the result is the same -1.
					stepFailed = true;
				}
			}
		}
		if (ctx) {
			// The context is closed before the services start again, so they do not come up while
			// the backup is still open.
			VEXOConfbkpClose(ctx);
			std::free(ctx);
		}
		if (stopped) {
			status.statusSet("starting_system_service");
			vexo::confbkp::ConfBkpStartAllServices();
		}
		// Also picks up a failure that is recorded in the task status but was not flagged by
		// walk().
		serviceFailed = serviceFailed || !status.isServiceOK();
		if (stepFailed || serviceFailed) {
			status.failedSet();
			return -1;
		}
		// A restore of shares alone succeeds without logging this event.
		if (restoreUsers)
			event(VEXO_LOG_TYPE_BACKUP, 1, kEventRestored);
		return 0;
	});
}

} // namespace VEXO::Backup
