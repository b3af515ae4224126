/*
 * Accounts: who a user is, by name or by uid, for local, Windows domain and LDAP accounts.
 * Local accounts are read from index databases under "/tmp" that mirror the account files and
 * are rebuilt whenever a source file changed; domain and LDAP accounts come from the system
 * name service.
 */
#ifndef VEXOSDK_USER_H
#define VEXOSDK_USER_H

#include <stdint.h>

#include "vexocore/bdb.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Account kinds (auth types), bits of one mask. */
#define VEXO_AUTH_LOCAL  0x1
#define VEXO_AUTH_DOMAIN 0x2 /* the name holds a backslash */
#define VEXO_AUTH_LDAP   0x8 /* the name holds "@" */
#define VEXO_AUTH_ALL    0x0B

/* One account in one heap block: this head, then the strings (name, passwd, description, dir,
 * shell, mail). A string that was not given points at the block's last byte, a NUL, so every
 * string field reads as a string. Free with VEXOUserFree. */
typedef struct _tag_VEXOUSER {
	char *name;
	char *passwd;       /* password hash of the shadow entry when readable, else "" */
	uint32_t uid;
	uint32_t gid;
	char *description;  /* GECOS */
	char *dir;          /* home directory */
	char *shell;        /* login shell */
	int32_t expire;     /* days since 1970-01-01; -1 none */
	int32_t disallowChPasswd;
	char *mail;
	int32_t authType;   /* VEXO_AUTH_LOCAL, VEXO_AUTH_DOMAIN or VEXO_AUTH_LDAP */
	int32_t reserved;
	int32_t size;       /* bytes allocated for the block */
} VEXOUSER;

/* The user index: name, uid, misc and shadow databases. */
typedef struct _tag_VEXO_USER_DB {
	VLIBBDB *pdbName;
	VLIBBDB *pdbUid;
	VLIBBDB *pdbMisc;
	VLIBBDB *pdbShadow;
} VEXO_USER_DB;

/* The secret index: the Samba password database. */
typedef struct _tag_VEXO_USER_SECRET_DB {
	VLIBBDB *pdbSmb;
} VEXO_USER_SECRET_DB;

/* One line of the Samba password file. */
typedef struct _tag_VEXO_SMBPASSWD {
	char *szName;
	uint32_t uid;
	char *szLMHash;
	char *szNTHash;
	char *szFlags;
	char *szLastChange;
} VEXO_SMBPASSWD;

struct passwd;
struct spwd;

/* A build handler: gets the database, the upper-cased name (cbKey with its NUL), the line
 * (cbLine with its NUL) and pData; a negative result stops the build. */
typedef int (*VEXO_DB_BUILD_HANDLER)(VLIBBDB *pDb, const char *szKey, int cbKey, const char *szLine, int cbLine,
				     void *pData);

/* 0 (NULL), VEXO_AUTH_DOMAIN, VEXO_AUTH_LDAP or VEXO_AUTH_LOCAL, from the name alone. */
int VEXOGetAuthType(const char *szName);

/* The account of a name or a uid into *ppUser (a previous record there is reused or replaced).
 * 0 or -1 (0x0D00, 0x1D00 not found, ...); on failure *ppUser is left as it was. */
int VEXOUserGet(const char *szName, VEXOUSER **ppUser);
int VEXOUserGetByUID(uint32_t uid, VEXOUSER **ppUser);
void VEXOUserFree(VEXOUSER *pUser);

/* The lookups behind them: through the index (local names only) or the name service. */
int VEXOUserGetFromDb(const char *szName, VEXOUSER **ppUser);
int VEXOUserGetFromNss(const char *szName, VEXOUSER **ppUser);
int VEXOUserGetByUIDFromDb(uint32_t uid, VEXOUSER **ppUser);
/* The system shadow entry of a name (root only; NULL otherwise or when there is none). pEntry
 * (or NULL) is taken over and reallocated, *pszBuf reallocated; the caller frees the result and
 * *pszBuf (pEntry is freed when the result is NULL). */
struct spwd *VEXOUserShadowGet(const char *szName, struct spwd *pEntry, char **pszBuf);

/* Fills *ppUser (grown as needed) from the fields; NULL strings read as "". 0 or -1 (0x0D00
 * for a NULL or empty name, a NULL ppUser or a string inside the current block). */
int VEXOUserAlloc(VEXOUSER **ppUser, const char *szName, const char *szPasswd, uint32_t uid, uint32_t gid,
		  const char *szDescription, const char *szDir, const char *szShell, int expire, int disallowChPasswd,
		  const char *szMail);

/* Splits a stored line into one heap block (free with free()); NULL with 0x4000 (field count or
 * number), 0x1A00 (empty name) or 0x0200. */
struct passwd *VEXOUserUnpackPasswd(const char *szLine);
struct spwd *VEXOUserUnpackShadow(const char *szLine);
VEXO_SMBPASSWD *VEXOUserUnpackSmbpasswd(const char *szLine);

/* The index. Open returns the handle (rebuilt first when stale) or NULL. */
VEXO_USER_DB *VEXOUserDbOpen(void);
VEXO_USER_SECRET_DB *VEXOUserSecretDbOpen(void);
void VEXOUserDbClose(VEXO_USER_DB *pDb);
void VEXOUserSecretDbClose(VEXO_USER_SECRET_DB *pDb);
int VEXOUserDbOpenFromFiles(VEXO_USER_DB **ppDb, int openFlags, const char *szSuffix);
int VEXOUserSecretDbOpenFromFiles(VEXO_USER_SECRET_DB **ppDb, int openFlags, const char *szSuffix);
/* The record of an upper-cased local name into *ppUser; bSystemShadow asks for the system
 * shadow entry first. 0 or -1. */
int VEXOUserDbGet(VEXO_USER_DB *pDb, const char *szUpperName, VEXOUSER **ppUser, int bSystemShadow);
/* 1 when the upper-cased name is in the index (its stored name into szName when given). */
int VEXOUserDbCheckExist(VEXO_USER_DB *pDb, const char *szUpperName, char *szName, int cbName);

int VEXOUserDbBuild(VEXO_USER_DB *pDb);
int VEXOUserSecretDbBuild(VEXO_USER_SECRET_DB *pDb);
int VEXODbBuildFromConf(VLIBBDB *pDb, const char *szFile, int numFields, VEXO_DB_BUILD_HANDLER pfnHandler,
			void *pData);
/* 1 stored, 0 skipped, -1 failed. */
int VEXOUserInsertShadow(VLIBBDB *pdbShadow, const char *szKey, int cbKey, const char *szLine, int cbLine);
int VEXOUserDbClearPassword(VLIBBDB *pdbShadow);
int VEXOUserDbRebuild(void);
int VEXOUserSecretDbRebuild(void);
int VEXOUserDbCheckAndRebuild(VEXO_USER_DB **ppDb);
int VEXOUserSecretDbCheckAndRebuild(VEXO_USER_SECRET_DB **ppDb);
/* 1 when every file of the NULL-ended list is a healthy index file, else 0. */
int VEXOUserDbHealthCheck(const char *const *pszFiles);
/* 1 when szFile's modification time differs from the recorded one, 0 same, -1 error. */
int VEXOUserDbSyncTimeCompare(VLIBBDB *pDb, const char *szFile);
int VEXOUserDbSyncTimeSet(VEXO_USER_DB *pDb);
int VEXOUserSecretDbSyncTimeSet(VEXO_USER_SECRET_DB *pDb);
/* Gives szTemp the mode and renames it over szTarget. 0 or -1. */
int VEXOFileReplace(const char *szTarget, const char *szTemp, unsigned int mode);

#ifdef __cplusplus
}
#endif

#endif
