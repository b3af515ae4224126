/*
 * The configuration backup context: one open backup folder, its database inside one open
 * transaction, the restore selection and what the account restores leave for the services
 * after them. Opened by VEXOConfbkpOpen or ConfBkpAllocV3, closed by VEXOConfbkpClose, which
 * releases everything the context owns; the caller then frees the record itself (free()).
 */
#ifndef VEXOBACKUP_CONFBKP_H
#define VEXOBACKUP_CONFBKP_H

#include <sqlite3.h>

#include "vexocore/szhash.h"
#include "vexocore/szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The database of a current-format backup folder. */
#define VEXO_CONFBKP_DB_NAME "_Vexo_ConfBkp.db"

typedef struct _tag_vexo_confbkp {
	sqlite3 *pDb;            /* the folder's database in an open transaction; NULL: none */
	int openStatus;          /* 0, or the failing SQLite result code (or -1) */
	int isOverwrite;         /* 1: existing accounts and settings may be replaced */
	char *szDirPath;         /* the backup folder */
	VLIBSZLIST *pServices;   /* restore selection: service keys, sorted; NULL: queries only */
	VLIBSZLIST *pUserNames;  /* backed-up users being restored */
	int *pUserIds;           /* their uids, parallel to pUserNames */
	int *pUserOldAppPriv;    /* per user, the application-privilege word of a legacy record */
	int userCount;           /* length of pUserIds */
	VLIBSZLIST *pGroupNames; /* backed-up groups being restored, sorted */
	int *pGroupIds;          /* their gids, parallel to pGroupNames */
	void *pGroupSpare;       /* released at close when set */
	int groupCount;          /* length of pGroupIds */
	VLIBSZHASH *pUserRename; /* backed-up user name -> the name it got here */
	VLIBSZHASH *pGroupRename;/* backed-up group name -> the name it got here */
	int fdV1;                /* the legacy raw file, -1 when none */
	int fdV1Record;          /* the current legacy record's payload file, -1 when none */
	char *szV1TmpPath;       /* that payload file's path; removed at close */
	int v1Version;           /* version word of the current legacy record */
	char *szUserTable;       /* "confbkp_user_tb" or the legacy "user_id_tb" */
	char *szGroupTable;      /* "confbkp_group_tb" or the legacy "group_id_tb" */
	char *szOpUser;          /* the account that runs the restore */
	int opUid;               /* its uid */
} VEXO_CONFBKP;

/* A new context on szDirPath, its database szDbPath opened inside a transaction when that file
 * exists (a missing file: no database, status 0). NULL for a NULL folder or no memory; a
 * failed open still gives the context, with openStatus telling. */
VEXO_CONFBKP *VEXOConfbkpOpen(const char *szDirPath, const char *szDbPath);
/* Commits and closes the database and releases what the context owns. 0; -1 for NULL. */
int VEXOConfbkpClose(VEXO_CONFBKP *pConfbkp);
/* A context for restoring the current-format folder szDirPath: its database must be a regular
 * file that passes SQLite's quick check. pSelection (NULL: queries only) becomes the sorted
 * restore selection with the related services added. NULL on failure. */
VEXO_CONFBKP *ConfBkpAllocV3(const char *szDirPath, const VLIBSZLIST *pSelection, int isOverwrite);
/* The selection without the marker "pure", plus "volume_quota", "app_privilege" and
 * "app_bandwidth" when it holds "user", "group" or "workgroup_domain_ldap" and no "pure";
 * sorted. NULL on failure. */
VLIBSZLIST *ServiceListAlloc(const VLIBSZLIST *pSelection);

/* Accessors; a NULL context gives 0, NULL or -1 as noted. */
int ConfBkpIsOverwrite(const VEXO_CONFBKP *pConfbkp);                /* 0 */
int ConfBkpHasDb(const VEXO_CONFBKP *pConfbkp);                      /* 0 */
const char *ConfBkpDirPathGet(const VEXO_CONFBKP *pConfbkp);         /* NULL */
const char *ConfBkpOpUserGet(const VEXO_CONFBKP *pConfbkp);          /* NULL */
VLIBSZLIST *ConfBkpUserNameListGet(const VEXO_CONFBKP *pConfbkp);    /* NULL */
VLIBSZLIST *ConfBkpGroupNameListGet(const VEXO_CONFBKP *pConfbkp);   /* NULL */
int ConfBkpV1fdGet(const VEXO_CONFBKP *pConfbkp);                    /* -1 */
int ConfBkpV1VersionGet(const VEXO_CONFBKP *pConfbkp);               /* 0 */
/* 0 with the id array and its count; -1 for a NULL argument. */
int ConfBkpUserIdArrayGet(const VEXO_CONFBKP *pConfbkp, int **ppIds, int *pCount);
int ConfBkpGroupIdArrayGet(const VEXO_CONFBKP *pConfbkp, int **ppIds, int *pCount);
/* 0 with the user names and their legacy privilege words when both are set, else -1. */
int ConfBkpUserOldAppPrivListGet(const VEXO_CONFBKP *pConfbkp, VLIBSZLIST **ppNames, int **ppPriv);
/* The name a backed-up user or group got here, or szName itself. */
const char *ConfBkpRestoreUserRenameGet(const VEXO_CONFBKP *pConfbkp, const char *szName);
const char *ConfBkpRestoreGroupRenameGet(const VEXO_CONFBKP *pConfbkp, const char *szName);
/* 1 when szService is in the restore selection, else 0. */
int ConfBkpIsRstService(const VEXO_CONFBKP *pConfbkp, const char *szService);
/* 1 when the database has the table, else 0. */
int ConfBkpDBHasTable(const VEXO_CONFBKP *pConfbkp, const char *szTable);
/* The number of rows of szTable whose key begins with szPrefix; -1 on failure. */
int VEXOConfbkpServIsBkpCheck(const VEXO_CONFBKP *pConfbkp, const char *szTable, const char *szPrefix);

#ifdef __cplusplus
}
#endif

#endif
