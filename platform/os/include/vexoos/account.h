/*
 * Local accounts and groups of the appliance as the operating system's libraries manage them:
 * enumeration, lookups, writes (create, update, rename) and password imports. The writes go to
 * "/etc/passwd", "/etc/shadow", "/etc/vexouser.conf", "/usr/vexo/etc/private/smbpasswd",
 * "/etc/group" and "/etc/group_desc" and drop the account indexes, so every reader sees them at
 * once. Limits and reserved ids are read from "/var/lib/vexoos/accounts" ("max_users",
 * "reserved_uids", "reserved_gids": ranges "a-b" or ids, comma-separated).
 */
#ifndef VEXOOS_ACCOUNT_H
#define VEXOOS_ACCOUNT_H

#include <stdint.h>

#include "vexocore/szlist.h"
#include "vexoos/list.h"
#include "vexosdk/user.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Error-state codes of the lookups. */
#define VEXO_ERR_USER_NOT_FOUND  0x1D00
#define VEXO_ERR_GROUP_NOT_FOUND 0x1800

/* One group (heap record, free with VEXOGroupFree). */
typedef struct _tag_VEXOGROUP {
	char *name;
	uint32_t gid;
	char **rgszMember; /* NULL-terminated; NULL reads as no member */
	int authType;      /* 1 local, 2 domain, 8 LDAP */
} VEXOGROUP;

/* One account of an enumeration, valid during the callback only. */
typedef struct _tag_VLIB_ACCOUNT_INFO {
	const char *szName;
	uint32_t id;        /* uid or gid; VLIB_ACCOUNT_ID_UNRESOLVED when the name service has none */
	const char *szDesc; /* full name of a user, description of a group */
	int authType;       /* 1 local, 2 domain, 8 LDAP */
} VLIB_ACCOUNT_INFO;
#define VLIB_ACCOUNT_ID_UNRESOLVED 0xFFFFFFFFu
/* Called for each account of the page; a negative answer ends the page early. */
typedef int (*VLIB_ACCOUNT_ENUM_FUNC)(const VLIB_ACCOUNT_INFO *pInfo, void *pArg);

/* The users (or groups) of the kinds in the mask authTypes whose name holds szSubstr (NULL or
 * "": every one; without case when bNoCase), local ones first, then domain, then LDAP: the
 * accounts from offset on, at most limit of them (negative: no limit), each handed to func.
 * flags must be 0. Local accounts come from "/etc/passwd" ("/etc/group" with
 * "/etc/group_desc"), domain and LDAP ones from "/var/lib/vexoos/{domain,ldap}_{users,groups}"
 * (lines "name:id:description", an empty id unresolved). The number of matching accounts in
 * all, or -1 (0x0D00 for a NULL func, a negative offset or other flags). */
int VLIBUserInfoEnumBySubstr(int authTypes, int flags, int offset, int limit, const char *szSubstr, int bNoCase,
			     VLIB_ACCOUNT_ENUM_FUNC func, void *pArg);
int VLIBGroupInfoEnumBySubstr(int authTypes, int flags, int offset, int limit, const char *szSubstr, int bNoCase,
			      VLIB_ACCOUNT_ENUM_FUNC func, void *pArg);

/* Pushes the names of the local accounts (type 1) onto *ppList. The count, or -1. */
int VEXOUserEnum(VLIBSZLIST **ppList, int type);
/* The local account of a name (without case) or uid into *ppUser (replaced). 0, or -1 with
 * 0x1D00 when there is none. */
int VEXOUserGetLocal(const char *szName, VEXOUSER **ppUser);
int VEXOUserGetLocalByUID(uint32_t uid, VEXOUSER **ppUser);
/* uid and gid of a local account. 0 or -1 (0x1D00). */
int VEXOUserGetUGID(const char *szName, uint32_t *pUid, uint32_t *pGid);
/* Writes count accounts: an entry whose old name is NULL (or rgszOld NULL) is created, any
 * other updates the account of that name and renames it to the record's name. A record's empty
 * password field keeps the stored hash. Each entry's code goes to pResult when given. 0, the
 * number of entries that failed, or -1 for bad arguments. */
int VEXOUserSet(const char *const *rgszOld, VEXOUSER *const *rgpUser, int count, VLIBCMRESULT *pResult);
/* 1 when uid is one of the system's reserved local uids, else 0. */
int VEXOUserIsReservedLocalUid(uint32_t uid);
/* Writes the crypt hashes and the SMB hashes of the listed accounts. 0 or -1. */
int VLIBUserImportPasswd(VEXOUSER *const *rgpUser, char *const *rgszPasswd, char *const *rgszLM,
			 char *const *rgszNT, int count);
/* The SMB hashes of an account into the buffers. 0, or -1 (0x1D00 no entry, 0x0100 too small). */
int VLIBUserSmbPasswdGet(const char *szName, char *szLM, int cbLM, char *szNT, int cbNT);
/* The number of further local accounts the system accepts, or -1. */
int VLIBUserNumRemained(void);

/* The password rules, in this order. */
typedef struct _tag_VEXO_PASSWD_RULE {
	int applied;          /* "strong_password_enable" of "/etc/vexoinfo.conf" */
	int excludeUsername;
	int minLengthEnable;
	int numericChar;
	int mixedCase;
	int specialChar;
	int minLength;
} VEXO_PASSWD_RULE;
/* Writes "/usr/vexo/etc/strongpassword.conf" (its six keys "min_length", "min_length_enable",
 * "included_numeric_char", "mixed_case", "included_special_char", "exclude_username") and
 * "strong_password_enable". 0, or -1 (0x0D00, the writer's code). */
int VLIBUserPasswordRuleSet(const VEXO_PASSWD_RULE *pRule);

/* Pushes the names of the local groups (type 1). The count, or -1. */
int VEXOGroupEnum(VLIBSZLIST **ppList, int type);
/* A group by name (without case) or gid into *ppGroup (replaced). 0, or -1 with 0x1800. */
int VEXOGroupGet(const char *szName, VEXOGROUP **ppGroup);
int VEXOGroupGetLocal(const char *szName, VEXOGROUP **ppGroup);
int VEXOGroupGetLocalByGID(uint32_t gid, VEXOGROUP **ppGroup);
int VEXOGroupGetByGID(uint32_t gid, VEXOGROUP **ppGroup);
int VEXOGroupGetGID(const char *szName, uint32_t *pGid);
/* Creates the group (szOld NULL) or updates the group szOld, renaming it. 0 or -1. */
int VEXOGroupSet(const char *szOld, const VEXOGROUP *pGroup);
/* The description of a group: a new text in *pszDesc (free()), its length in *pcbDesc. 0 or
 * -1. Set: 0 or -1. */
int VEXOGroupDescGet(const char *szName, char **pszDesc, int *pcbDesc, int type);
int VEXOGroupDescSet(const char *szName, const char *szDesc);
/* The number of local groups (type 1), or -1. */
int VEXOGroupTotalNum(int type);
/* 1 when gid is one of the system's reserved local gids, else 0. */
int VEXOGroupIsReservedLocalGid(uint32_t gid);
void VEXOGroupFree(VEXOGROUP *pGroup);

#ifdef __cplusplus
}
#endif

#endif
