/*
 * The raw backup file of the first two backup versions, "configbackup.qcf": a head {"VEXO",
 * category 1, option word} and records {command id, record version, payload length} of
 * big-endian 32-bit items, long {2, 4, value} or string {1, n, n bytes ending in a zero byte}.
 * The opener, the record walk, the item readers, the routine table and the group reader.
 * 0 on success, -1 on failure unless noted.
 */
#ifndef VEXOBACKUP_CONFBKP_LEGACY_H
#define VEXOBACKUP_CONFBKP_LEGACY_H

#include <stddef.h>
#include <sys/types.h>

#include "vexobackup/confbkp.h"
#include "vexobackup/confbkp_account.h"
#include "vexobackup/confbkp_share.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CONFBKP_V1_FILE_NAME  "configbackup.qcf"
#define CONFBKP_V1_USER_DB    "_Vexo_UserBkp.db"
#define CONFBKP_V1_CMD_USER   0x100
#define CONFBKP_V1_CMD_GROUP  0x200
#define CONFBKP_V1_CMD_SHARE  0x20
#define CONFBKP_V1_CMD_QUOTA  0x1000000

/* One row of the legacy routine table; the table ends with a row of zeros. */
typedef struct _tag_SYSBKP_ROUTINE {
	int (*importFn)(VEXO_CONFBKP *pConfbkp); /* NULL: the driver imports the record itself */
	const char *szDesc;                      /* description key */
	long command;                            /* command id of its records */
	long reserved;                           /* 8 in every row */
} SYSBKP_ROUTINE;

extern const SYSBKP_ROUTINE grgSysRoutine[];

/* One account of a legacy user record beside the set it is restored with. */
typedef struct _tag_SYSBKP_USER {
	long appPrivilege; /* the application-privilege word, -1 when the record has none */
} SYSBKP_USER;

/* Stores the privilege word of each legacy record as the context's old-privilege array,
 * parallel to its user names. */
int ConfBkpStructUserAppListSet(VEXO_CONFBKP *pConfbkp, const SYSBKP_USER *rgUser, int count);

/* Opens the legacy backup folder: its user database when there is one, the raw file with its
 * head checked, and a fresh record file in the folder. NULL on any failure. */
VEXO_CONFBKP *ConfBkpAllocV1V2(const char *szDirPath, int isOverwrite);
/* Copies the next record's payload into the record file (truncated to it, read from its
 * start) and gives its command id. -1 when no further record can be read. */
int ConfBkpGetNextFd(VEXO_CONFBKP *pConfbkp, long *pCommand);
/* The row of grgSysRoutine for the command id, or -1. */
int VEXOSysbkpIGetIdx(long command);
/* Reads cbSize bytes (a multiple of 4) as host-order words: cbSize, 0 at the end of the
 * file, -1 on failure. */
ssize_t VEXOSysbkpRawIntRead(int fd, int *rgWords, size_t cbSize);
int VEXOSysbkpIReadLong(int fd, long *pValue);
/* A new heap text the caller frees. */
int VEXOSysbkpIReadString(int fd, char **pszText);
/* One share of a share record of that version, into *pShare (released first). */
int VEXOSysbkpIReadShare(int fd, int version, ConfBkpShareInfo *pShare);
/* The current group record: an array of *pCount heap groups, released with ConfGroupFreeV1. */
int ConfGroupAllocV1(VEXO_CONFBKP *pConfbkp, ConfBkpGroupInfo ***prgpGroup, int *pCount);
void ConfGroupFreeV1(ConfBkpGroupInfo **rgpGroup, int count);
/* 1 when the backed-up "administrators" group of the current group record would not hold the
 * user (overwrite only), else 0; -1 on failure. */
int VEXOConfbkpGroupNotAdminV2(VEXO_CONFBKP *pConfbkp, const char *szUser);

int VEXOSysbkpUserImport(VEXO_CONFBKP *pConfbkp);
int VEXOSysbkpGroupImport(VEXO_CONFBKP *pConfbkp);
int VEXOSysbkpUserQuotaImport(VEXO_CONFBKP *pConfbkp);

#ifdef __cplusplus
}
#endif

#endif
