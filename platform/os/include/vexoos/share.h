/*
 * Share functions of the operating system's SDK library that the backup engine calls: creating,
 * renaming and defaulting shares, their encryption keys and the encrypted folder's unmount.
 * Shares are records of the SDK's share database; every change there regenerates smb.conf.
 * 0 on success, -1 with the error state set on failure, unless noted.
 */
#ifndef VEXOOS_SHARE_H
#define VEXOOS_SHARE_H

#include "vexosdk/share.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The share that the name rules refused (VEXOShareCreate, VEXOShareRename). */
#define VEXOOS_ERR_SHARE_NAME   0x1200
/* A share of that name (without case) exists already. */
#define VEXOOS_ERR_SHARE_EXISTS 0x1300
/* No such share. */
#define VEXOOS_ERR_SHARE_NONE   0x1400
/* A share's folder could not be made or moved. */
#define VEXOOS_ERR_SHARE_FOLDER 0x3C00
/* No key file for the share. */
#define VEXOOS_ERR_SHARE_NO_KEY 0x2000

/* Creates a share from the template: a name that passes the share name rules and no share of
 * that name yet, an absolute path; its folder is made (for an encrypted share the encrypted
 * store "<parent>/@<name>@" too), the record stored and smb.conf regenerated. */
int VEXOShareCreate(const VEXOSHARE *tmpl);

/* Renames the share szOld to szNew (the name rules apply; a change of case alone is allowed):
 * its folder "<parent>/<old>" becomes "<parent>/<new>" when it has that form (the encrypted
 * store with it), the record is stored under the new name and smb.conf regenerated. */
int VEXOShareRename(const char *szOld, const char *szNew);

/* What a default share is made from. */
typedef struct _tag_VEXOSHARE_DEFAULT {
	const char *szName;
	const char *szPath;
} VEXOSHARE_DEFAULT;
/* A new record of default settings (visible, empty lists, key length 32, no flags but the ACL
 * flag 0x80 where "support_vexoacl" of "/etc.defaults/vexoinfo.conf" is "yes") for the name and
 * path into *ppShare (VEXOShareFree; a record there is freed). */
int VEXOShareDefaultGet(const VEXOSHARE_DEFAULT *pDefault, VEXOSHARE **ppShare);

/* Sets (on = 1) or clears the encryption flag 0x2 of the record. */
int VLIBShareIsEncryptionSet(VEXOSHARE *share, int on);

/* Gives the share's folder the default access list: administrators and the owner full control
 * (as entries of the folder's own list). */
int VEXOShareDefaultAclSet(const VEXOSHARE *share);

/* Unmounts the encrypted share szName: its record gets the locked flag 0x1. flags must be 0. */
int VEXOShareEncShareUnmount(const char *szName, int flags);

/* The path of the share's key file in the key store into szBuf of size bytes: 0, or -1 (0x0D00,
 * 0x0100, 0x2000 when the share has no key file). The auto-decrypt form names the key kept for
 * unlocking at start. */
int VEXOShareEncKeyFileGet(const VEXOSHARE *share, char *szBuf, int size);
int VEXOShareEncAutoKeyFileGet(const VEXOSHARE *share, char *szBuf, int size);

/* Installs szKeyFile (a regular file) as the share's key, in the auto-decrypt store when
 * autoDecrypt is non-zero. */
int VEXOShareEncKeyFileImport(const char *szKeyFile, int autoDecrypt, const VEXOSHARE *share);

/* Whether the share szName exists: *pExist 1 or 0, and 0; -1 when that cannot be told (the
 * share database cannot be read). */
int VLIBShareIsExist(const char *szName, int *pExist);

/* 1 when the folder at szPath is a share's recycle bin (its last component "#recycle"), else 0. */
int VEXOShareIsShareRecycle(const char *szPath);

#ifdef __cplusplus
}
#endif

#endif
