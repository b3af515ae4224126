/*
 * The cluster lock files: exclusive flock locks on ten fixed files under "/tmp/ha/" that serialise
 * cluster operations between processes. The table is exported so that programs can see which
 * locks this process holds (a held lock is the open file in its row).
 */
#ifndef VEXOHACORE_HA_FILE_LOCK_H
#define VEXOHACORE_HA_FILE_LOCK_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
	HA_FILE_LOCK_SPACE = 0,
	HA_FILE_LOCK_INFOSET = 1,
	HA_FILE_LOCK_UPGRADE = 2,
	HA_FILE_LOCK_TOUCH_DB = 3,        /* creation of the event database */
	HA_FILE_LOCK_VEXOLOG_SEND = 4,    /* one event forwarding */
	HA_FILE_LOCK_SPACE_CHECK_TASK = 5,
	HA_FILE_LOCK_LOAD_OVERVIEW = 6,
	HA_FILE_LOCK_LOAD_SPACE = 7,
	HA_FILE_LOCK_CRM_OPERATION = 8,   /* resource-manager changes */
	HA_FILE_LOCK_DISK_INFO = 9
} HA_FILE_LOCK_TYPE;

#define HA_FILE_LOCK_COUNT 10

typedef struct {
	FILE *fp;               /* NULL while this process does not hold the lock */
	HA_FILE_LOCK_TYPE type;
	const char *szPath;
} HA_FILE_LOCK_ENTRY;

extern HA_FILE_LOCK_ENTRY rgshalckList[HA_FILE_LOCK_COUNT];

/* Takes lock type, trying once a second for timeout seconds more. 0, or -1 (unknown type, the
 * file cannot be opened, the lock is held elsewhere, or this process holds it already). */
int HAFileLock(int type, int timeout);
/* Releases lock type. 0, or -1 for an unknown type or a lock this process does not hold. */
int HAFileUnlock(int type);

#ifdef __cplusplus
}

/* The row index of type in rgshalckList, or -1. */
int HAFindLockType(HA_FILE_LOCK_TYPE type);
#endif

#endif
