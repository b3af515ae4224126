/*
 * Accounts and groups in the configuration backup: their export into the backup database, their
 * restore by id after the clashing names have been moved aside, the conflict lists of the
 * restore dialog, and the maps that later services use to translate backed-up names.
 * 0 (or a count) on success, -1 on failure unless noted.
 */
#ifndef VEXOBACKUP_CONFBKP_ACCOUNT_H
#define VEXOBACKUP_CONFBKP_ACCOUNT_H

#include "vexobackup/confbkp.h"
#include "vexocore/szhash.h"
#include "vexocore/szlist.h"
#include "vexoos/account.h"
#include "vexoos/list.h"
#include "vexosdk/user.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The uid of the administrator and of the central-management account. */
#define CONFBKP_ADMIN_UID 1024
#define CONFBKP_CMS_UID   50000
#define CONFBKP_CMS_NAME  "VexolithCMS"

/* One backed-up account, as the table holds it; LMPW always reads as 32 letters X. */
typedef struct _tag_ConfBkpUserInfo {
	char *name;
	unsigned uid;
	unsigned gid;
	char *description;
	char *mail;
	char *passwd;
	char *LMPW;
	char *NTPW;
	int disallowChPasswd;
	unsigned expire;
	int authType;
} ConfBkpUserInfo;

/* The account set of a restore: parallel owned arrays of nAll entries. */
typedef struct _tag_ConfBkpUserInfoPwd {
	VEXOUSER **rgpUser;
	char **rgszPasswd;
	char **rgszLMPW;
	char **rgszNTPW;
	int nAll;
} ConfBkpUserInfoPwd;

/* One backed-up group. */
typedef struct _tag_ConfBkpGroupInfo {
	unsigned gid;
	char *name;
	char *description;
	VLIBSZLIST *pMembers;
} ConfBkpGroupInfo;

/* Users. */
int VEXOConfbkpUserExport(VEXO_CONFBKP *pConfbkp);
int VEXOConfbkpUserImport(VEXO_CONFBKP *pConfbkp);
int ConfBkpUserImportByUid(VEXO_CONFBKP *pConfbkp, ConfBkpUserInfoPwd *pUsers);
int VEXOConfbkpUserConflictList(VEXO_CONFBKP *pConfbkp, VLIBSZHASH **ppHash);
int VEXOConfbkpUserEnum(VEXO_CONFBKP *pConfbkp, VLIBSZLIST **ppList);
int VEXOConfbkpUserQuery(VEXO_CONFBKP *pConfbkp, const char *szName, ConfBkpUserInfo *pInfo);
int VEXOConfbkpUserDestory(ConfBkpUserInfo *pInfo);
int ConfBkpGetUidByName(VEXO_CONFBKP *pConfbkp, const char *szName, unsigned *pUid);
int VEXOConfbkpUserSkipById(ConfBkpUserInfoPwd *pUsers);
int VEXOConfbkpUserMapOne(VEXO_CONFBKP *pConfbkp, const char *szOldName, char **pszNewName);
int VEXOConfbkpUserMapList(VEXO_CONFBKP *pConfbkp, VLIBSZLIST *pNames, VLIBSZLIST **ppOut);
int VEXOConfbkpUserMapSzNames(VEXO_CONFBKP *pConfbkp, const char *szSep, char **pszNames);
int ConfBkpUserNameListToSzUids(const VLIBSZLIST *pNames, const char *szSep, char **pszUids);
int ConfBkpUidListToUserNameList(const VLIBSZLIST *pUids, VLIBSZLIST **ppOut);
int ConfBkpSzUidsToSzUserNames(const char *szUids, const char *szSep, char **pszNames);
int ConfBkpStructUserNameListSet(VEXO_CONFBKP *pConfbkp, VEXOUSER *const *rgpUser, int count, int sort);
int RenamedUserGet(VEXOUSER *const *rgpUser, int count, VLIBSZHASH **ppDSRenameHash, VLIBSZHASH **ppRstRenameHash);
int RenameRestoredUsers(VEXOUSER **rgpUser, int count, const VLIBSZHASH *pRstRenameHash);
int ConfbkpUserSet(const char *const *rgszOld, VEXOUSER *const *rgpUser, int count, VLIBCMRESULT **ppResult);
void VEXOConfbkpVEXOUserDestory(VEXOUSER *pUser);
int ConfBkpUserInfoPwdRemove(ConfBkpUserInfoPwd *pUsers, int idx);
void ConfBkpUserInfoPwdDestroy(ConfBkpUserInfoPwd *pUsers);

/* Groups. */
int VEXOConfbkpGroupExport(VEXO_CONFBKP *pConfbkp);
int VEXOConfbkpGroupImport(VEXO_CONFBKP *pConfbkp);
int ConfBkpGroupImportById(VEXO_CONFBKP *pConfbkp, ConfBkpGroupInfo **rgpGroup, int *pCount);
int VEXOConfbkpGroupConflictList(VEXO_CONFBKP *pConfbkp, VLIBSZHASH **ppHash);
int VEXOConfbkpGroupNotAdminV3(VEXO_CONFBKP *pConfbkp, const char *szUser);
int ConfbkpGroupNotAdmin(ConfBkpGroupInfo *pAdmins, const char *szUser);
int admin_group_default_member_set(const VEXOGROUP *pLocalAdmins, ConfBkpGroupInfo *pGroup);
int VEXOConfbkpGroupEnum(VEXO_CONFBKP *pConfbkp, VLIBSZLIST **ppList);
int VEXOConfbkpGroupQuery(VEXO_CONFBKP *pConfbkp, const char *szName, ConfBkpGroupInfo *pGroup);
int ConfBkpGetGidByName(VEXO_CONFBKP *pConfbkp, const char *szName, ConfBkpGroupInfo *pGroup);
int VEXOConfbkpGroupMapOne(VEXO_CONFBKP *pConfbkp, const char *szOldName, char **pszNewName);
int VEXOConfbkpGroupDestory(ConfBkpGroupInfo *pGroup);
int VexoGroupSetByConf(const char *szOldName, const ConfBkpGroupInfo *pGroup);
int IMCIGroupGetLimit(void);
int RenamedGroupGet(ConfBkpGroupInfo *const *rgpGroup, int count, VLIBSZHASH **ppDSRenameHash,
		    VLIBSZHASH **ppRstRenameHash);
int RenameRestoredGroups(ConfBkpGroupInfo **rgpGroup, int count, const VLIBSZHASH *pRstRenameHash);

#ifdef __cplusplus
}
#endif

#endif
