/*
 * Restoring an opened configuration backup: the account conflict lists and the operating
 * account's check that the restore dialog shows first, and the import of the selected services
 * between a stop and a restart of the system's services.
 */
#ifndef VEXOBACKUP_CONFBKP_IMPORT_H
#define VEXOBACKUP_CONFBKP_IMPORT_H

#include "vexocore/szhash.h"
#include "vexocore/szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Fills *ppUserHash and *ppGroupHash (either pointer NULL: that kind is skipped; each only when
 * its service is selected) with the current name of each account of this system that the
 * restore of the current-format folder renames -> its name afterwards. 0 or -1. */
int VEXOConfBkpUGConflictListV3(const char *szFolder, const VLIBSZLIST *pSelection, int overwrite,
				VLIBSZHASH **ppUserHash, VLIBSZHASH **ppGroupHash);
/* 1 when the restore would rename the account szUser or leave it out of the backup's
 * administrators, 0 when not, -1 on failure. */
int VEXOConfBkpNeedChangeAccountV3(const char *szFolder, const VLIBSZLIST *pSelection, int overwrite,
				   const char *szUser);
/* The same for a legacy backup folder of the second version, from its user database and its
 * group records. */
int VEXOConfBkpUGConflictListV2(const char *szFolder, int overwrite, VLIBSZHASH **ppUserHash,
				VLIBSZHASH **ppGroupHash);
int VEXOConfBkpNeedChangeAccountV2(const char *szFolder, int overwrite, const char *szUser);

#ifdef __cplusplus
}

namespace VEXO::Backup {

/* The second step of a current-format restore, run by the configuration-restore program: the
 * port check, the stop of the services (unless fast), the import of every selected service in
 * the fixed order, the restart and the outcome's event. Progress goes to the restore task
 * szTaskId. 0, or -1 when anything failed. */
int VEXOConfBkpImportV3(const char *tmpBkpPath, VLIBSZLIST *pServiceList, VLIBSZLIST *pShareList, int overwrite,
			const char *szOpUserName, int fast, const char *szTaskId);
/* The first step, in the restoring process: the workgroup, domain or LDAP settings. 0, or -1
 * when the folder cannot be opened. */
int VEXOConfBkpImportDomainLdap(const char *szFolder, VLIBSZLIST *pServiceList, const char *szTaskId);
/* The restore of a legacy backup folder, in process: its records in file order, the account
 * records when restoreUsers, the shares when allShares or listed. 0, or -1 when anything
 * failed. */
int VEXOConfBkpImportV1V2(const char *szFolder, bool restoreUsers, VLIBSZLIST *pShareList, bool allShares,
			  int overwrite, const char *szOpUserName, bool fast, const char *szTaskId);

} // namespace VEXO::Backup
#endif

#endif
