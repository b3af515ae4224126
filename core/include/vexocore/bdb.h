/*
 * The key/value database wrapper: B-tree files of the dbopen interface, with values stored
 * scrambled, results copied into the caller's growable heap buffers, and sync-time records that
 * tell whether an index must be rebuilt from its source file.
 *
 * Growable buffers: a (void **pp, int *pcb) pair holds a heap buffer (or NULL) and its size; a
 * call that returns data grows the buffer as needed and sets *pcb to the length of the data.
 * Free such buffers with VLIBCBdbFree.
 */
#ifndef VEXOCORE_BDB_H
#define VEXOCORE_BDB_H

#ifdef __cplusplus
extern "C" {
#endif

/* An open database and its cursor step kind. */
typedef struct VLIBBDB VLIBBDB;

/* Keys that begin with "#" are the wrapper's bookkeeping records. The database sync time is
 * stored under the 15 bytes of VLIBC_BDB_SYNC_TIME_KEY (no terminating 0); the sync time of a
 * source file under VLIBC_BDB_SYNC_TIME_KEY "@" and the path, its terminating 0 counted. */
#define VLIBC_BDB_SYNC_TIME_KEY "#VEXO@SYNC@TIME"

/* Opens (openFlags as for open(2)) a B-tree file; duplicate keys allowed when bDup is 1. A file
 * that is not a database is removed (0xB100). NULL with the error state set on failure. */
VLIBBDB *VLIBCBdbOpen(const char *szFile, int openFlags, int bDup);
/* Closes the database and frees the handle, also when the close fails. 0; -1 for NULL or a
 * failed close (its code recorded). */
int VLIBCBdbClose(VLIBBDB *pDb);

/* Writes the changes the handle holds in its cache to the file, so that another handle of the
 * same file reads them. 0; -1 for NULL or a failed write (its code recorded). */
int VLIBCBdbSync(VLIBBDB *pDb);

/* The value of a key into the growable buffer (*ppValue, *pcbValue). 0; -1 (0x2000 when the key
 * is missing). */
int VLIBCBdbGet(VLIBBDB *pDb, const void *key, int cbKey, void **ppValue, int *pcbValue);
/* Stores a value (a bookkeeping key replaces its record). 0 or -1. */
int VLIBCBdbSet(VLIBBDB *pDb, const void *key, int cbKey, const void *value, int cbValue);
/* 0; -1 (0x2000 when the key is missing). */
int VLIBCBdbDelete(VLIBBDB *pDb, const void *key, int cbKey);

/* Cursor step kinds: 1 at the given key (or the next one after it), 2 first record, 3 last,
 * 4 next, 5 previous. The handle starts with 4. 0; -1 (0x0D00) outside 1 to 5. */
int VLIBCBdbCursorSetType(VLIBBDB *pDb, int type);
/* Performs the handle's step (kind 1 positions at the key in *ppKey, *pcbKey) and copies the record's key
 * and value into the growable buffers. With bSkipHash 1 bookkeeping records are stepped over,
 * and a first or last step (or one at a key) becomes next or previous for later calls, so that
 * calling again walks on. 0; -1 (0xB500 when there is no further record). */
int VLIBCBdbCursorGet(VLIBBDB *pDb, int bSkipHash, void **ppKey, int *pcbKey, void **ppValue, int *pcbValue);
/* The same step with the value copied as it is stored, still scrambled: two stored values are
 * equal exactly when the values they hold are, so a walk that only looks for the records that
 * changed since it last read them compares these and reads the changed ones with VLIBCBdbGet. */
int VLIBCBdbCursorGetStored(VLIBBDB *pDb, int bSkipHash, void **ppKey, int *pcbKey, void **ppValue, int *pcbValue);
/* Frees a buffer returned through the get functions (NULL allowed). */
void VLIBCBdbFree(void *p);

/* The 4-byte database sync time. 0 or -1. */
int VLIBCBdbConfSyncTimeSet(VLIBBDB *pDb, int time);
/* Reads the database sync time into a new 4-byte buffer for the caller (*ppValue). 0 or -1. */
int VLIBCBdbConfSyncTimeGet(VLIBBDB *pDb, void **ppValue);
/* Records the modification time of szFileName (path length + 17 must not exceed 256). 0 or -1. */
int VLIBCBdbFileSyncTimeSet(VLIBBDB *pDb, const char *szFileName);
/* 1 when the stored database sync time differs from time, 0 when equal, -1 when unreadable. */
int VLIBCBdbIsNeedToRebuild(VLIBBDB *pDb, int time);

/* Fills a DB key/data descriptor. 0; -1 (0x0D00) for NULL. Declared where <db_185.h> was
 * included first (it needs the BSD type names of _DEFAULT_SOURCE). */
#ifdef _DB_185_H_
int VLIBCBdbDbtSet(DBT *pDbt, void *data, int size);
#endif

#ifdef __cplusplus
}
#endif

#endif
