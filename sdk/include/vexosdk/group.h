/*
 * Groups: the group index databases under "/tmp" that mirror "/etc/group", "/etc/group_desc"
 * and the LDAP group list (member lists cleaned to known local accounts), and the lists of extra
 * administrators per category.
 */
#ifndef VEXOSDK_GROUP_H
#define VEXOSDK_GROUP_H

#include <stdint.h>

#include "vexocore/bdb.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The group index: name, id and description databases. */
typedef struct _tag_VEXO_GROUP_DB {
	VLIBBDB *pdbName;
	VLIBBDB *pdbId;
	VLIBBDB *pdbDesc;
} VEXO_GROUP_DB;

/* The open index (rebuilt first when stale) or NULL. */
VEXO_GROUP_DB *VEXOGroupDbOpen(void);
int VEXOGroupDbOpenFromFiles(VEXO_GROUP_DB **ppDb, int openFlags, const char *szSuffix);
void VEXOGroupDbClose(VEXO_GROUP_DB *pDb);
int VEXOGroupDbRebuild(void);
int VEXOGroupDbCheckAndRebuild(VEXO_GROUP_DB **ppDb);
int VEXOGroupDbBuild(VEXO_GROUP_DB *pDb);
int VEXOGroupDbSyncTimeSet(VEXO_GROUP_DB *pDb);
/* 1 when the upper-cased group name is in the index (its stored name into szName when given),
 * else 0 (0x1800 not found, 0x0100 szName too small, 0x0D00). */
int VEXOGroupDbCheckExist(VEXO_GROUP_DB *pDb, const char *szUpperName, char *szName, int cbName);

/* The extra administrators of a category ("/usr/vexo/etc/extra-admin-<category>"): each list
 * is a heap array of ids ended by 0. Get reallocates each requested list: 1 read, 0 no file,
 * unreadable JSON (0x4000) or no memory (0x0200), -1 bad category (0x0D00). Set writes all four
 * (NULL for an empty list): 0 or -1. */
int VEXOGroupExtraAdminGet(const char *szCategory, uint32_t **ppLocalUid, uint32_t **ppLocalGid,
			   uint32_t **ppDirectoryUid, uint32_t **ppDirectoryGid);
int VEXOGroupExtraAdminSet(const char *szCategory, const uint32_t *pLocalUid, const uint32_t *pLocalGid,
			   const uint32_t *pDirectoryUid, const uint32_t *pDirectoryGid);

#ifdef __cplusplus
}
#endif

#endif
