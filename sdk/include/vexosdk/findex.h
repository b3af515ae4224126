/*
 * File indexing of shares: each indexed share (status bit 0x40) has an index database kept by
 * the indexing daemon and a queue file of changes the daemon consumes, both in the share
 * folder's "@eaDir" store; the daemon hears of created and dropped indexes over its socket
 * "/tmp/fileindexd.sck". All of it exists only where "supportfileindex" is "yes" in
 * "/etc.defaults/vexoinfo.conf".
 */
#ifndef VEXOSDK_FINDEX_H
#define VEXOSDK_FINDEX_H

#ifdef __cplusplus
extern "C" {
#endif

#define VEXO_FINDEX_DB_NAME    "VEXO@.fileindexdb"
#define VEXO_FINDEX_QUEUE_NAME "VEXO@file_index_queue"
#define VEXO_FINDEX_SOCKET     "/tmp/fileindexd.sck"
#define VEXO_FINDEX_SCHEMA     "/usr/vexo/etc.defaults/fileindex.sql"
#define VEXO_FINDEX_SQLITE     "/usr/vexo/bin/sqlite3"

/* Queue operations: the line each appends. */
#define VEXO_FINDEX_ADD          1 /* "a:<path>" */
#define VEXO_FINDEX_DELETE       2 /* "d:<path>" */
#define VEXO_FINDEX_ADD_TREE     3 /* "A:<path>" */
#define VEXO_FINDEX_RENAME       4 /* "N:<old>:<new>" */
#define VEXO_FINDEX_UPDATE       5 /* "U:<path>" */
#define VEXO_FINDEX_DELETE_TREE  6 /* "D:<path>" */
#define VEXO_FINDEX_LOCK_ONLY    7 /* nothing: takes and releases the queue's lock */
#define VEXO_FINDEX_REINDEX      8 /* "R:", once until the daemon takes the queue */

/* Daemon requests. */
#define VEXO_FINDEX_NOTIFY_CREATED 0
#define VEXO_FINDEX_NOTIFY_DROPPED 1

#define VEXO_FINDEX_ERR_NOT_SUPPORTED 0xD100
#define VEXO_FINDEX_ERR_NOT_INDEXED   0xD200

/* Appends one change to the queue of the share holding path (paths relative to the working
 * folder are taken from it); op 4 needs newPath. Failures are logged and recorded in the error
 * state. */
void VEXOFindexAdd(const char *path, const char *newPath, int op);
/* 0, or -1 when the daemon cannot be reached or answers a failure. */
int VEXOFindexNotify(const char *shareName, int op);
/* action 1 creates the share's index database, any other value drops it: 0 or -1. */
int VEXOShareFindexSet(int action, const char *shareName);
/* The share's index database or queue path: its length, or -1. */
int VEXOShareFindexDBPathGet(const char *shareName, char *path, int size);
int VEXOShareFindexQueuePathGet(const char *shareName, char *path, int size);
/* 1 or 0, read once per process. */
int VEXOFindexIsSupported(void);
int VEXOMediaIndexIsSupported(void);
/* 1 when the volume that holds the share's index database has more than 0x9FFFFF bytes
 * available, 0 when not, -1 (0x0D00, 0x8300 no volume, statfs). */
int VEXOFindexIsSpaceEnough(const char *sharePath);

#ifdef __cplusplus
}
#endif

#endif
