/*
 * The NFS library of the operating system: the rules of one shared path in an exports file,
 * the server's settings (kept as key="value" lines in "/var/lib/vexoos/nfs", where
 * kerberos="yes" also says that NFS uses Kerberos), the id mapping of "/etc/idmapd.conf" and the
 * Kerberos key table "/etc/nfs/krb5.keytab".
 *
 * A rule is {host, privilege, root_squash, sync, insecure, sys, krb5, krb5i, krb5p}; privilege 1
 * is read-write, 0 read-only; the others are 0 or 1. An exports file holds one line per path:
 * the path in double quotes, then each rule as host(options) with the options "rw"/"ro",
 * "root_squash"/"no_root_squash", "sync"/"async", "insecure"/"secure" and "sec=" with the
 * security kinds joined by ":" ("sys" when none).
 */
#ifndef VEXOOS_NFS_H
#define VEXOOS_NFS_H

#include "vexocore/szhash.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXOOS_NFS_EXPORTS "/etc/exports"

typedef struct _tag_NFS_OPTION_EXTEND {
	char szHost[1024];
	int privilege;
	int rootSquash;
	int sync;
	int insecure;
	int sys;
	int krb5;
	int krb5i;
	int krb5p;
	struct _tag_NFS_OPTION_EXTEND *next;
} NFS_OPTION_EXTEND;

typedef struct _tag_NFS_RULE_EXT {
	char szPath[508];
	NFS_OPTION_EXTEND *pOptions; /* owned chain */
} NFS_RULE_EXT;

/* The rules of szPath in the exports file szFile into a new block *ppRule (VEXONFSRuleExtFree):
 * 1 when the path has rules, 0 (no block) when it has none or the file is missing, -1 on
 * failure (0x0D00, 0x0200, 0x0A00 a line that cannot be read). */
int VEXONFSRuleExtGet(const char *szFile, const char *szPath, NFS_RULE_EXT **ppRule);
/* Frees a block and its rules; NULL is allowed. */
void VEXONFSRuleExtFree(NFS_RULE_EXT *pRule);
/* Replaces every rule of szPath in "/etc/exports" with those of pRule (NULL or no rules: the
 * path's line goes). Hosts must be non-empty and hold no white space, quote, parenthesis,
 * comma or control character; the path no quote or control character (0x0D00). 0 or -1. */
int VEXONFSRuleExtSetAll(const char *szPath, const NFS_RULE_EXT *pRule);

typedef struct _tag_VEXONFS_CONF {
	int readSize;
	int writeSize;
	char szPrincipal[514]; /* the Kerberos principal */
	int v4Enable;
	int defUnixEnable;     /* default Unix permissions */
	int statdPort;
	int nlmPort;
	int customPortEnable;
} VEXONFS_CONF;

/* The id mapping: [General] Domain, [Mapping] Nobody-User and Nobody-Group, [Translation]
 * Method and GSS-Methods, and the entries of [Static]. Owned texts (NULL: not set) and hash;
 * free with VEXONFSIDMapFree. */
typedef struct _tag_VEXONFS_IDMAP {
	char *szDomain;
	char *szNobodyUser;
	char *szNobodyGroup;
	char *szMapMethod;
	char *szGSSMapMethod;
	VLIBSZHASH *pEntries;
} VEXONFS_IDMAP;

/* The settings into *pConf (no file: sizes 8192, the rest 0). 0, or -1 (0x0D00, 0x0900). */
int VEXONFSConfGet(VEXONFS_CONF *pConf);
/* Stores them. 0, or -1 (0x0D00 NULL or a control character, the writer's code). */
int VEXONFSConfSet(const VEXONFS_CONF *pConf);
/* The id mapping of "/etc/idmapd.conf" (no file: nothing set, no entry), or NULL (0x0200, 0x0A00). */
VEXONFS_IDMAP *VEXONFSIDMapGet(void);
/* Writes the id mapping as the file szPath. 0, or -1 (0x0D00 NULL, a control character, or a
 * "=" or "[" in an entry's key; the writer's code). */
int VEXONFSIDMapSet(const char *szPath, const VEXONFS_IDMAP *pMap);
void VEXONFSIDMapFree(VEXONFS_IDMAP *pMap);
/* 1 when NFS uses Kerberos, else 0. */
int VEXONFSSupportKerberos(void);
/* Installs the key table file szPath as "/etc/nfs/krb5.keytab" (mode 0600). 0, or -1 (0x0D00,
 * the copy's code). */
int VEXONFSKeytabImport(const char *szPath);
/* Removes "/etc/nfs/krb5.keytab" (none is no failure). 0, or -1 (0x0B00). */
int VEXONFSKeytabRemove(void);

#ifdef __cplusplus
}
#endif

#endif
