/*
 * Shared folders: the share record, its flag words, the share database
 * "/usr/vexo/etc/vexoshare.db" (one entry per share under its upper-cased name), and the rules
 * for share names.
 */
#ifndef VEXOSDK_SHARE_H
#define VEXOSDK_SHARE_H

#include <stddef.h>

#include "vexocore/bdb.h"
#include "vexocore/szhash.h"
#include "vexocore/szlist.h"
#include "vexosdk/plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXO_SHARE_DB_PATH "/usr/vexo/etc/vexoshare.db"

/* Status flags. */
#define VEXO_SHARE_LOCKED          0x1    /* encrypted share is locked; only with 0x2 */
#define VEXO_SHARE_ENCRYPTED       0x2
#define VEXO_SHARE_AUTO_DECRYPT    0x4
#define VEXO_SHARE_FORBIDDEN       0x8
#define VEXO_SHARE_MEDIA_INDEX     0x20
#define VEXO_SHARE_FILE_INDEX      0x40
#define VEXO_SHARE_EDIT_ACL        0x80
#define VEXO_SHARE_RECYCLE         0x100
#define VEXO_SHARE_RECYCLE_ADMIN   0x200
#define VEXO_SHARE_HIDE_UNREADABLE 0x400
#define VEXO_SHARE_WIN_SHARE       0x800
#define VEXO_SHARE_SKIP_SMB_PERM   0x1000

/* FTP flags. */
#define VEXO_SHARE_FTP_NO_LIST     0x1
#define VEXO_SHARE_FTP_NO_MODIFY   0x2
#define VEXO_SHARE_FTP_NO_DOWNLOAD 0x4

/* Enumeration type mask bits. */
#define VEXO_SHARE_TYPE_INTERNAL       0x1
#define VEXO_SHARE_TYPE_USB            0x2
#define VEXO_SHARE_TYPE_SATA           0x4
#define VEXO_SHARE_TYPE_GLUSTER        0x8
#define VEXO_SHARE_TYPE_ENC_LOCKED     0x100
#define VEXO_SHARE_TYPE_ENC_UNLOCKED   0x200

/* One heap block: this head and the texts it points to (never NULL, "" when empty). */
typedef struct _tag_VEXOSHARE {
	char *name;
	char *comment;
	char *path;
	char *denyList; /* "invalid users" */
	char *rwList;   /* "write list" */
	char *roList;   /* "read list" */
	int version;    /* always 2 */
	int browseable;
	int ftpFlags;
	int status;
	size_t size;    /* bytes of the serialised database value */
	int keyLength;  /* 32, or 16 */
} VEXOSHARE;

typedef struct _tag_VEXOSHAREDB VEXOSHAREDB;

/* Enumeration callback answers: 0 keep the name, 2 stop, 3 fail, other skip. */
typedef int (*VEXO_SHARE_ENUM_CALLBACK)(const VEXOSHARE *share, void *userData);

/* Readers under the share lock (shared, 5 s). 0 or -1 (0x0400 lock, 0x0900 open, 0x1400
 * missing, 0x0500 release). *share may hold a record to reuse. */
int VEXOShareGet(const char *name, VEXOSHARE **share);
void VEXOShareFree(VEXOSHARE *share);
/* The number of names appended to *names, or -1 (0x0D00 no list or a mask outside 1 to 783). */
int VEXOShareEnum(VLIBSZLIST **names, unsigned typeMask);
int VEXOShareEnumByCallback(VLIBSZLIST **names, VEXO_SHARE_ENUM_CALLBACK callback, void *userData);
int VEXOSharePathGet(const char *name, char *path, int size);

/* A checked copy of the template (0x0D00, 0x1200 bad name, 0x9A00 relative path, 0x0200). The
 * comment, path and lists must hold no control characters (0x0D00). */
VEXOSHARE *VEXOShareAlloc(const VEXOSHARE *tmpl);
int VEXOShareRecordEqual(const VEXOSHARE *a, const VEXOSHARE *b);

VEXOSHAREDB *VEXOShareDBOpen(void);
void VEXOShareDBClose(VEXOSHAREDB *db);
int VEXOShareDBGet(VEXOSHAREDB *db, const char *name, VEXOSHARE **share);
/* With oldName the old entry is replaced; without it an existing entry fails with 0x1300. */
int VEXOShareDBSet(VEXOSHAREDB *db, const char *oldName, const VEXOSHARE *share);
int VEXOShareDBDelete(VEXOSHAREDB *db, const char *name);
int VEXOShareDBCheckExists(VEXOSHAREDB *db, const char *key, int keyLength, char *value, int valueSize);
/* The next record of the walk: 0, or -1 at the end (0xB500) or on error. */
int VEXOShareDBCursorGet(VEXOSHAREDB *db, VEXOSHARE **share);
/* The database value of share->size bytes, or NULL (0x0200). */
char *VEXOShareDBPack(const VEXOSHARE *share);
int VEXOShareDBUnPack(const char *value, VEXOSHARE **share);
/* 0 when the share matches the mask, 1 when not, -1 (0x0D00). */
int VEXOShareDBEnumTypeMatched(const VEXOSHARE *share, unsigned typeMask);

/* User lists reduced to existing accounts: empty names, "nobody" and repeats (without case)
 * dropped, names as the account index stores them, domain names kept only for a domain member
 * with winbind. Build: a new list or NULL; Get: a new comma-separated text (free()) or NULL. */
VLIBSZLIST *VEXOShareValidUGListBuild(const VLIBSZLIST *names);
char *VLIBShareGetValidUGList(const char *list);
/* A record from an smb.conf share section (lists reduced to existing accounts when validate is
 * set), or NULL. */
VEXOSHARE *VLIBShareAllocFromConf(const char *name, const VLIBSZHASH *section, int validate);

/* Regenerates "/usr/vexo/etc/smb.conf": its reserved sections, then one section per stored
 * share, written to a temporary file that replaces it whole. Called with the share lock held
 * exclusively. 0 or -1. */
int VEXOShareDBDump(VEXOSHAREDB *db);
/* Rewrites a comma-separated list in place without repeated or empty names (in no fixed
 * order): 1, 0 for an empty list, -1 (0x0D00, 0x0200). */
int RemoveSameUsers(char *list);
/* Keeps a copy of an external share's smb.conf section in "/usr/vexo/etc/share_right.map" under
 * its guid (with a section under the share name pointing at it) or its name, across a rename
 * from oldName to newShare's name; "indexed" stays once set. 0 (also, with no change, for an
 * internal share on a box without expansion units or SAS) or -1. */
int VEXOShareMapSet(const char *oldName, const VEXOSHARE *newShare, const char *guid);

/* Flag getters: *value 0 or 1, 0 returned; -1 with 0x0D00 for NULL. Setters: on = 1 sets. */
int VLIBShareIsEncryptedGet(const VEXOSHARE *share, int *value);
int VLIBShareIsEncryptionGet(const VEXOSHARE *share, int *value);
int VLIBShareIsAutoDecryptGet(const VEXOSHARE *share, int *value);
int VLIBShareIsForbiddenGet(const VEXOSHARE *share, int *value);
int VLIBShareFileIndexStatusGet(const VEXOSHARE *share, int *value);
int VLIBShareACLStatusGet(const VEXOSHARE *share, int *value);
int VLIBShareRecycleStatusGet(const VEXOSHARE *share, int *value);
int VLIBShareRecycleStatusSet(VEXOSHARE *share, int on);
int VLIBShareRecycleAdminOnlyStatusGet(const VEXOSHARE *share, int *value);
int VLIBShareRecycleAdminOnlyStatusSet(VEXOSHARE *share, int on);
int VLIBShareIsWinShareGet(const VEXOSHARE *share, int *value);
int VLIBShareIsSkipSmbPermGet(const VEXOSHARE *share, int *value);
const char *VLIBShareNameGet(const VEXOSHARE *share);
const char *VLIBSharePathGet(const VEXOSHARE *share);
/* "normal", "encrypt", "decrypt" or "other" into buf: 0, or -1 (0x0D00, 0x0100). */
int VEXOShareEncStatusName(const VEXOSHARE *share, char *buf, int size);

/* Name rules. */
int VEXOShareNameIsValid(const char *name);
int VEXOShareNameCheck(const char *name);
int VEXOShareIsDefaultShareName(const char *name);
int VEXOShareIsDefaultMediaShare(const char *name);
int IsEncryptionShareName(const char *name);
int VEXOShareNameTypeGet(const char *name);
int VEXOShareSectionTypeGet(const char *section);
/* 1 for a USB or eSATA share name (its class bits into *classBits when given), or on a box
 * with expansion units or SAS enclosures; else 0. */
int VEXOShareNameIsExternal(const char *name, int *classBits);
/* Removes the named reserved sections from "/usr/vexo/etc/smb.conf" (others are skipped): the
 * number removed, or -1 (0x0D00). */
int VEXOShareRSectionRemove(const char **sections, int count);

/* Share paths. Location types: 1 internal or expansion-unit volume, 2 USB or eSATA, 3 USB or
 * eSATA with "@sharebin" in the path, 4 cluster storage, 0 unparsable. */
int VEXOShareLocTypeGet(const char *path);
/* 0 or -1 (0x0D00, 0xBE00 unparsable, 0x0100). */
int VEXOShareVolPathGet(const char *sharePath, char *volPath, int size);
/* The folder new shares of the volume go in ("@sharebin", made when missing, on a USB station's
 * external volumes). 0 or -1 (0x8300 no volume folder, 0x0B00 mkdir). */
int VEXOShareBinPathGet(const char *sharePath, char *binPath, int size);
/* 1 existing folder, 0 missing or no folder, -1 (0x0D00 relative path or "/"). */
int VEXOShareCheckFolderState(const char *path);
/* "<parent>/@<last>@": 0 or -1 (0x0100 size below the path's length + 3, 0xBE00, 0x0D00). */
int VLIBShareEncryptPathGet(const char *sharePath, char *encPath, unsigned size);
/* The text after the first "[" up to the last "]": 0 or -1 (0x0D00). */
int VEXOShareParseSectionName(const char *line, char *name, int size);
/* attrType 1: the share that holds the path (at a component boundary). 0 or -1 (0x1400). */
int VEXOShareGetByAttrStr(const char *attr, int attrType, VEXOSHARE **share);

/* Changing a share. VEXOShareUpdate stores a changed record of an existing share (same name,
 * same path, same encryption) after validating it, between the "share_set" plug-ins' PRE and
 * POST runs; the database write and the smb.conf regeneration happen under one exclusive hold
 * of the share lock, and a regeneration that fails puts the stored record back. 0 or -1. */
int VEXOShareUpdate(VEXOSHARE *share);
/* The volume, file-system and flag rules of a record: 0, or -1 with the rule's code. */
int VEXOShareValidate(const VEXOSHARE *share);
/* 1 when the share can carry access control lists, else 0. */
int VEXOShareIsACLShare(const char *szName, const char *szPath);
/* The same for a stored share: -1 for NULL, 0 when it cannot be read. */
int VEXOShareIsACLShareByName(const char *szName);
/* The same where the share is the second component of a path under "/volume" (a relative path
 * is taken from the current directory). */
int VEXOShareIsACLShareByPath(const char *szPath);
/* The recycle bin (0x100) and its admin-only rule (0x200) of a share through VEXOShareUpdate;
 * "home" (without case) is the home folders' setting. 0 or -1. */
int VEXORecycleStatusSet(const char *szName, int on);
int VEXORecycleAdminOnlyStatusSet(const char *szName, int on);
/* "enable_homeshare_recyclebin" of "/etc/vexoinfo.conf": "yes" for 1, else "no". */
int VEXORecycleHomeShareStatusSet(int on);
/* The plug-ins of module "share", event "share_set": 0 or -1. */
int VEXOShareSetPluginInit(VEXO_PLUGIN_HANDLE **ppHandle);
/* Hands the old (may be NULL) and new records and the result to the plug-ins and runs them:
 * the runner's result, 0 for an empty set, -1 on a bad argument. */
int VEXOShareSetPluginRun(int action, VEXO_PLUGIN_HANDLE *pHandle, const VEXOSHARE *oldShare,
			  const VEXOSHARE *newShare, int result);
/* Brings the right map, the watched shares and the file index in step with a stored change;
 * failures are logged. */
void VEXOShareUpdatePostAction(const VEXOSHARE *oldShare, const VEXOSHARE *newShare);
/* Tells the share-to-share synchronisation tools of a moved or changed share. 0 or -1. */
int VEXOBackupS2SWatchedShareUpdate(const VEXOSHARE *oldShare, const VEXOSHARE *newShare);

#ifdef __cplusplus
}
#endif

#endif
