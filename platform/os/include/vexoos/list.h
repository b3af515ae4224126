/*
 * Lists of the operating system's core library that the backup engine's callers hand it: a
 * list of records that keeps its own copy of every record appended, and the collector of
 * per-account results of an account update.
 */
#ifndef VEXOOS_LIST_H
#define VEXOOS_LIST_H

#include "vexocore/szhash.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void *(*VLIBCDLIST_COPY)(const void *pItem); /* a new copy, or NULL */
typedef void (*VLIBCDLIST_FREE)(void *pItem);
/* Called per record with the caller's argument; a negative answer stops the walk. */
typedef int (*VLIBCDLIST_FUNC)(void *pItem, void *pArg);

typedef struct _tag_VLIBCDLIST_NODE {
	void *pItem;
	struct _tag_VLIBCDLIST_NODE *prev, *next;
} VLIBCDLIST_NODE;

typedef struct _tag_VLIBCDLIST {
	VLIBCDLIST_NODE *pHead, *pTail;
	int count;
	VLIBCDLIST_COPY copy;
	VLIBCDLIST_FREE free;
} VLIBCDLIST;

/* An empty list whose records are copied and released with the functions given. NULL: 0x0D00
 * for a NULL function, 0x0200. */
VLIBCDLIST *VLIBCDListAlloc(VLIBCDLIST_COPY copy, VLIBCDLIST_FREE free);
/* Appends a copy of pItem (the caller keeps and releases its own). 0, or -1 (0x0D00, 0x0200). */
int VLIBCDListAppend(VLIBCDLIST *pList, const void *pItem);
/* Calls func for every record in order. 0, or -1: 0x0D00 for a NULL argument, the answer's
 * failure with 0x2A00 when func answered negative. */
int VLIBCDListForEach(VLIBCDLIST *pList, VLIBCDLIST_FUNC func, void *pArg);
/* Releases the records and the list; NULL allowed. */
void VLIBCDListFree(VLIBCDLIST *pList);

/* Results of an account update: account name -> its result code, as decimal text. */
typedef struct _tag_VLIBCMRESULT {
	VLIBSZHASH *pResults;
} VLIBCMRESULT;

/* An empty collector; NULL with 0x0200. */
VLIBCMRESULT *VLIBCMResultAlloc(void);
/* Records code for szName (replacing an earlier one). 0, or -1 (0x0D00, 0x0200). */
int VLIBCMResultSet(VLIBCMRESULT *pResult, const char *szName, int code);
/* The code recorded for szName into *pCode: 1, 0 when none is, -1 (0x0D00) for NULL. */
int VLIBCMResultGet(const VLIBCMRESULT *pResult, const char *szName, int *pCode);
void VLIBCMResultFree(VLIBCMRESULT *pResult);

#ifdef __cplusplus
}
#endif

#endif
