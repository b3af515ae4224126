/*
 * Settings of the configuration backup kept in tables of their own: bandwidth rules of users
 * and groups, user quotas by volume, storage report profiles and scheduled tasks of the
 * built-in applications. Rules and quotas belong to accounts and are restored only for the
 * users and groups the restore brings back, under the names they got.
 */
#ifndef VEXOBACKUP_CONFBKP_SERVICE_H
#define VEXOBACKUP_CONFBKP_SERVICE_H

#include "vexobackup/confbkp.h"
#include "vexocore/szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One volume's quota of a backed-up user. */
typedef struct _tag_CONFBKP_QUOTA_ENTRY {
	int volume;   /* the volume number */
	int quota;    /* the limit, truncated to a whole number of the quota unit */
	struct _tag_CONFBKP_QUOTA_ENTRY *next;
} CONFBKP_QUOTA_ENTRY;

/* A backed-up user's quotas in row order; freed with VEXOConfbkpQuotaDestroy. */
typedef struct _tag_CONFBKP_QUOTA {
	char *szUserName;
	CONFBKP_QUOTA_ENTRY *pEntries;
} CONFBKP_QUOTA;

/* The rows "app_bandwidth", "volume_quota", "diskreport" and "scheduler". 0 or -1. */
int VEXOConfbkpBandwidthExport(VEXO_CONFBKP *pConfbkp);
int VEXOConfbkpBandwidthImport(VEXO_CONFBKP *pConfbkp);
int VEXOConfbkpQuotaExport(VEXO_CONFBKP *pConfbkp);
int VEXOConfbkpQuotaImport(VEXO_CONFBKP *pConfbkp);
int VEXOConfbkpReportExport(VEXO_CONFBKP *pConfbkp);
int VEXOConfbkpReportImport(VEXO_CONFBKP *pConfbkp);
int VEXOConfbkpSchedulerExport(VEXO_CONFBKP *pConfbkp);
int VEXOConfbkpSchedulerImport(VEXO_CONFBKP *pConfbkp);

/* Fills *pQuota (cleared first) with the backed-up quotas of szUserName. 0 or -1. */
int VEXOConfbkpQuotaQuery(VEXO_CONFBKP *pConfbkp, const char *szUserName, CONFBKP_QUOTA *pQuota);
/* Frees the name and the entries; NULL is accepted. */
void VEXOConfbkpQuotaDestroy(CONFBKP_QUOTA *pQuota);
/* Restores the quotas of the listed backed-up users (never "admin") on the writable internal
 * volumes of the same numbers, under the users' restored names. 0 or -1. */
int VEXOConfbkpQuotaImportV3(VEXO_CONFBKP *pConfbkp, const VLIBSZLIST *pUserNames);

#ifdef __cplusplus
}

namespace VEXO::Backup {

// The row "app_privilege": the rules of this system into the backup, and their restore for
// the users, groups and directory accounts being restored (by the storage form the backup
// holds). 0 or -1.
int VEXOConfbkpAppPrivilegeExport(_tag_vexo_confbkp *pConfbkp);
int VEXOConfbkpAppPrivilegeImport(_tag_vexo_confbkp *pConfbkp);
// The same for a legacy backup: the users' privileges only.
int VEXOConfbkpAppPrivilegeImportV1V2(_tag_vexo_confbkp *pConfbkp);

} // namespace VEXO::Backup
#endif

#endif
