/*
 * NFS rules of the operating system's NFS library that the backup engine calls: the rules of
 * one shared path in an exports file. A rule is {host, privilege, root_squash, sync, insecure,
 * sys, krb5, krb5i, krb5p}; privilege 1 is read-write, 0 read-only; the others are 0 or 1.
 *
 * An exports file holds one line per path: the path in double quotes, then each rule as
 * host(options) with the options "rw"/"ro", "root_squash"/"no_root_squash", "sync"/"async",
 * "insecure"/"secure" and "sec=" with the security kinds joined by ":" ("sys" when none).
 */
#ifndef VEXOOS_NFS_H
#define VEXOOS_NFS_H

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

#ifdef __cplusplus
}
#endif

#endif
