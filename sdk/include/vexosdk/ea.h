/*
 * The extended-attribute store: attributes that do not fit the file system itself (resource
 * forks, Finder information, thumbnails, index databases) kept as files in hidden "@eaDir"
 * folders beside their objects, the AppleDouble "._" companion paths, and attributes stored as
 * real extended attributes or, for the resource fork, as the file system's fork file.
 */
#ifndef VEXOSDK_EA_H
#define VEXOSDK_EA_H

#ifdef __cplusplus
extern "C" {
#endif

/* Path kinds. */
#define VEXO_EA_KIND_DIR  0 /* "<parent>/@eaDir/<name>/<attribute>" */
#define VEXO_EA_KIND_FILE 1 /* "<parent>/@eaDir/<name>@<attribute>", long names shortened */

/* Path forms of VEXOEAPathGet. */
#define VEXO_EA_FORM_STORE       0 /* the kind's path */
#define VEXO_EA_FORM_APPLEDOUBLE 1 /* the AppleDouble companion */

#define VEXO_EA_ERR_NAME_TOO_LONG 0xC300
#define VEXO_EA_ERR_MKDIR         0x3C00

#define VEXO_EA_RESOURCE_FORK "com.apple.ResourceFork"
#define VEXO_EA_FINDER_INFO   "com.apple.FinderInfo"

/* Each returns 0 or -1. */
int VEXOEAPathGet(int kind, const char *objectPath, const char *attrName, char *out, int size, int form);
int VEXOEADirPathGet(int kind, const char *objectPath, char *out, int size);
int VEXOEAADPathGet(const char *objectPath, char *out, int size);
/* Creates the "@eaDir" folder (and, with withParent, its parent first) with mode 0777, the
 * Finder's invisible flag on HFS+ and an ACL that lets everyone in; one that exists is left as
 * it is. */
int VEXOEAMkdir(int withParent, const char *eaDirPath);
/* flags as setxattr's: 1 create only, 2 replace only. */
int VEXOEAXattrSet(const char *path, const char *name, const void *value, int size, int flags);
/* Gives an "@eaDir" folder its ACL: everyone allowed everything, inherited by files and
 * folders. */
int VEXOACLSetEADirACL(const char *eaDirPath);

#ifdef __cplusplus
}
#endif

#endif
