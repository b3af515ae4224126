/*
 * Shared folders in the configuration backup: their export into the backup database (the share
 * with its flags and folder ACL, its privilege lists by account and group id, its NFS rules,
 * and the key files of encrypted shares in the archive member "encrypt"), the readers that give
 * one record per backed-up share, the check that tells the restore dialog what will happen to
 * each requested share, and the restore.
 * 0 (or a count) on success, -1 on failure unless noted.
 */
#ifndef VEXOBACKUP_CONFBKP_SHARE_H
#define VEXOBACKUP_CONFBKP_SHARE_H

#include "vexobackup/confbkp.h"
#include "vexocore/szhash.h"
#include "vexocore/szlist.h"
#include "vexoos/nfs.h"
#include "vexosdk/share.h"
#include "vexosdk/volume.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The folder of key files inside a backup folder, and the archive member it is packed into. */
#define CONFBKP_ENC_DIR  ".encrypt"
#define CONFBKP_ENC_FILE "encrypt"

/* One backed-up share. Texts are heap texts (free()); lists are comma-joined, a group written
 * "@" and its name. Released by VEXOConfbkpShareDestory. */
typedef struct _tag_ConfBkpShareInfo {
	char *name;
	char *description;
	char *path;
	int notHideShare;
	int ShareStatus;
	char *rwList;
	char *roList;
	char *denyList;
	int FTPPrivilege;
	int fType;
	NFS_RULE_EXT *pNFSRule; /* owned; NULL when the share has no rules */
	int EncKeyLen;
	int acl_archive;
	char *acl;              /* the folder's own raw ACL in Base64 */
	int acl_size;           /* its byte length before encoding */
} ConfBkpShareInfo;

/* The export of the row "share". */
int VEXOConfbkpShareExport(VEXO_CONFBKP *pConfbkp);
/* The record of the backed-up share szName (exact name). The caller releases it with
 * VEXOConfbkpShareDestory in both cases. */
int VEXOConfbkpShareQuery(VEXO_CONFBKP *pConfbkp, const char *szName, ConfBkpShareInfo *pInfo);
/* Pushes every backed-up share name onto *ppList. */
int VEXOConfbkpShareEnum(VEXO_CONFBKP *pConfbkp, VLIBSZLIST **ppList);
/* Releases what the record owns and zeroes it. 0; -1 for NULL. */
int VEXOConfbkpShareDestory(ConfBkpShareInfo *pInfo);

/* Copies the share's key file into "<folder>/.encrypt/<share name>". */
int VEXOBackupEncryptKeyBkp(const VEXOSHARE *pShare, const char *szFolder);
/* Packs "<folder>/.encrypt", when there is one, into "<folder>/encrypt" and removes it. */
int VEXOConfbkpTarTmpEncDir(const char *szFolder);
/* Installs the backed-up key of the share (unpacking "<folder>/encrypt" first when needed). */
int VEXOBackupEncryptKeyRcvr(const char *szFolder, int autoDecrypt, const VEXOSHARE *pShare);

/* 1 when szName matches a backed-up share of pNames without regard to case, its record reads
 * into *pInfo and its encryption flag equals encrypted (0 or 1); else 0 with the record
 * released and zeroed. */
int conf_share_get(const VLIBSZLIST *pNames, VEXO_CONFBKP *pConfbkp, const char *szName, int encrypted,
		   ConfBkpShareInfo *pInfo);

/* One check word per requested share ("no", "overwrite", "rename", "err_...", "cluster_...")
 * pushed onto *ppConflictList in request order. An encrypted share is requested as
 * "@<name>@". */
int VEXOConfbkpShareCheck(VEXO_CONFBKP *pConfbkp, const VLIBSZLIST *pRstShareList, VLIBSZLIST **ppConflictList);
/* Restores every backed-up share (blAllShare; without overwrite only those that do not exist
 * here) or the listed ones. */
int VEXOConfbkpShareImport(VEXO_CONFBKP *pConfbkp, int blAllShare, const VLIBSZLIST *pShareList);
/* Restores the requested shares in order; a failing share does not stop the others. 0 when
 * every share was restored. */
int VEXOConfbkpShareImportList(VEXO_CONFBKP *pConfbkp, const VLIBSZLIST *pShareList);
/* Restores one requested share onto the volumes given; pLocalShares maps the upper-case form
 * of each local share name to the name, pBkpNames the backed-up names; *pLimit counts the shares
 * that may still be created. */
int VEXOConfbkpShareImportOne(VEXO_CONFBKP *pConfbkp, const char *szRequest, const VEXOMOUNTVOLINFO *pVolumes,
			      const VLIBSZHASH *pLocalShares, const VLIBSZLIST *pBkpNames, int *pLimit);

/* The number of further shares this system accepts (may be negative), or -1. */
int IMCIShareGetLimit(void);
/* Renames the share szName to the first free "<name>_<n>" (n 1 to 99), copied into szBuf when
 * given and size > 0. */
int movShareToTempEx(const char *szName, char *szBuf, int size);
int movShareToTemp(const char *szName);

#ifdef __cplusplus
}
#endif

#endif
