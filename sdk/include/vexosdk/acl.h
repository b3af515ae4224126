/*
 * The appliance's access control lists: ordered allow and deny entries for users, groups, the
 * owner and everyone, kept in the "system.vexo_acl_*" extended attributes of a file, with the
 * ACL archive bits of its extended stat. Every function records its error code without a file
 * and line.
 */
#ifndef VEXOSDK_ACL_H
#define VEXOSDK_ACL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Entry types. */
#define VEXO_ACE_USER     0x1
#define VEXO_ACE_OWNER    0x2
#define VEXO_ACE_GROUP    0x4
#define VEXO_ACE_EVERYONE 0x8

#define VEXO_ACE_PERM_ALL 0x1FFF /* the 13 permission bits */

/* Inheritance flags; 0x1 is valid only with 0x2 or 0x4. */
#define VEXO_ACE_INHERIT_ONLY  0x1
#define VEXO_ACE_INHERIT_FILES 0x2
#define VEXO_ACE_INHERIT_DIRS  0x4
#define VEXO_ACE_INHERIT_NO_PROPAGATE 0x8

/* Attribute kinds. */
#define VEXO_ACL_KIND_INHERIT 1 /* "system.vexo_acl_inherit" */
#define VEXO_ACL_KIND_SELF    2 /* "system.vexo_acl_self" */
#define VEXO_ACL_KIND_PSEUDO  3 /* "system.vexo_acl_pseudo_inherit_only" */

/* Archive bits (the library's values). */
#define VEXO_ACL_ARCHIVE_INHERITED 0x1 /* the object takes its list from its parent */
#define VEXO_ACL_ARCHIVE_HAS_ACL   0x8
#define VEXO_ACL_ARCHIVE_ACL_SET   0x10

/* Error codes beyond the core's. */
#define VEXO_ACL_ERR_NOT_SUPPORTED 0xD700 /* the file system has no ACL support */
#define VEXO_ACL_ERR_INVALID       0xD800
#define VEXO_ACL_ERR_NO_SPACE      0xEF00
#define VEXO_ACL_ERR_RANGE         0xBF00

/* One entry, a heap block of its own. */
typedef struct _tag_VEXO_ACE {
	int type;          /* VEXO_ACE_USER ... */
	int id;            /* uid or gid; -1 for the owner and everyone */
	int perm;          /* permission bits */
	uint16_t inherit;  /* inheritance flags */
	int allow;         /* 1 allow, 0 deny */
	int level;         /* 0 the object's own entry, else inherited from a parent */
	struct _tag_VEXO_ACE *next;
} VEXO_ACE;

/* A list (heap, zeroed) with its chain of entries. */
typedef struct _tag_VEXO_ACL {
	int version;   /* 1 for new lists, the stored version when read */
	int count;     /* number of entries */
	int inherited; /* 1 when the object's archive bit 0x1 is set */
	VEXO_ACE *first;
	VEXO_ACE *last;
} VEXO_ACL;

/* The error code for an errno. */
int VEXOACLErrnoMap(int err);

/* A list of version 1 with count zeroed entries, or NULL (0x0200). */
VEXO_ACL *VEXOACLAlloc(int count);
void VEXOACLFree(VEXO_ACL *acl);
/* Appends the chain: the number of entries appended, or -1 (0x0D00). */
int VEXOACLAceAppend(VEXO_ACL *acl, VEXO_ACE *chain);
/* Deny entries first, then allow entries: 0 or -1. */
int VEXOACLAceSort(VEXO_ACL *acl);

/* Where a path or a descriptor is taken, the path is used when given. */
/* 1 when the file system supports lists of kind 1 or 2, else 0. */
int VEXOACLIsSupport(const char *path, int fd, int kind);
/* 1 with the attribute's bytes in *value (free()), 0 when there is none, -1. */
int VEXOACLRawGetFromEA(const char *path, int fd, int kind, void **value, int *length);
/* Writes "system.vexo_acl_self": 0 or -1. */
int VEXOACLRawSetToEA(const char *path, int fd, const void *value, int length);
/* A new list in *acl (VEXOACLFree): 1 with entries, 0 without, -1. */
int VEXOACLGet(const char *path, int fd, int kind, VEXO_ACL **acl);
/* Writes the list's own entries (its inherited ones are dropped from it) and the archive bits:
 * 0 or -1. */
int VEXOACLSet(const char *path, int fd, VEXO_ACL *acl);
/* Appends a copy of the entry to the path's own list: 0 or -1. */
int VEXOACLAdd(const char *path, const VEXO_ACE *ace);
int VEXOACLArchiveGet(const char *path, int fd, int *bits);
int VEXOACLArchiveSet(const char *path, int fd, int setBits, int clearBits);
/* The uid or gid of a named account (-1 for the owner and everyone): 0 or -1. */
int VEXOACLAceNameToID(int type, const char *name, int *id);

#ifdef __cplusplus
}
#endif

#endif
