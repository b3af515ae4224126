/*
 * VLIBSZLIST: an ordered list of strings held in one heap block. The block holds the header,
 * the item pointers (growing upward after the header) and copies of the strings (stored
 * downward from the end of the block), so one free releases everything. A list is unsorted or
 * kept sorted in byte order or without case; sorted lists are searched by binary search.
 * Functions that may grow the list take the address of the caller's pointer and replace it
 * when the block moves; on failure the caller's list is left as it was.
 */
#ifndef VEXOCORE_SZLIST_H
#define VEXOCORE_SZLIST_H

#ifdef __cplusplus
extern "C" {
#endif

/* Sort kinds. */
#define VLIBC_SZLIST_UNSORTED 0x00
#define VLIBC_SZLIST_SORT_BYTES 0x01 /* strcmp order */
#define VLIBC_SZLIST_SORT_CASELESS 0x10 /* VLIBCUnicodeUTF8StrCaseCmp order */

/* VLIBCSzListAnd: build a new list instead of reducing the first one in place. */
#define VLIBC_SZLIST_AND_NEW 0x1000

typedef struct _tag_VLIBSZLIST {
	int cbTotal;  /* size of the whole block in bytes */
	int nItem;    /* number of items: callers read it as the list length */
	int cbFree;   /* unused bytes between the item pointers and the strings */
	int sortType; /* 0, VLIBC_SZLIST_SORT_BYTES or VLIBC_SZLIST_SORT_CASELESS */
	char *pEnd;   /* lowest byte used by the strings */
	char *pEmpty; /* the block's last byte, always 0: the empty string fillers point at */
	char *pszItem[];
} VLIBSZLIST;

/* A list of max(cbSize, 512) bytes, unsorted and empty; NULL with 0x0200. */
VLIBSZLIST *VLIBCSzListAlloc(int cbSize);
/* NULL allowed. */
void VLIBCSzListFree(VLIBSZLIST *pList);
/* Item string (inside the block: valid until the list changes); NULL with 0x0D00 when out of range. */
const char *VLIBCSzListGet(const VLIBSZLIST *pList, int index);

/* Inserts a copy of sz at index; beyond the end the gap is filled with empty fillers. A sorted
 * list ignores index and puts the copy at its sorted place (in front of an equal item).
 * Returns the index used, or -1 (0x0D00, 0x0200). */
int VLIBCSzListInsert(VLIBSZLIST **pList, int index, const char *sz);
int VLIBCSzListPush(VLIBSZLIST **pList, const char *sz);
int VLIBCSzListUnshift(VLIBSZLIST **pList, const char *sz);

/* Removes an item and returns its string (still inside the block); NULL with 0x0D00. */
const char *VLIBCSzListRemove(VLIBSZLIST *pList, int index);
const char *VLIBCSzListShift(VLIBSZLIST *pList);
const char *VLIBCSzListPop(VLIBSZLIST *pList);
/* Empties the list, keeping the block and the sort kind. NULL allowed. */
void VLIBCSzListRemoveAll(VLIBSZLIST *pList);

/* Index of an item equal to sz, or -1. Find compares with strcmp and refuses a caseless list;
 * CaseFind compares without case and refuses a byte-order list (0x0D00). */
int VLIBCSzListFind(const VLIBSZLIST *pList, const char *sz);
int VLIBCSzListCaseFind(const VLIBSZLIST *pList, const char *sz);

/* Sorts an unsorted list (dropping its fillers) when sortType has bit 0x01 (byte order) or 0x10
 * (caseless), and re-sorts a list sorted in the other order; then marks the list with sortType.
 * 0 marks it unsorted without reordering. NULL allowed. */
void VLIBCSzListSortItems(VLIBSZLIST *pList, int sortType);

/* Joins the items, each followed by szSep except the last, into *pBuf of *pcbBuf bytes, growing
 * it when too small. Returns the needed size (0 for an empty list, buffer untouched), or -1. */
int VLIBCSzListJoin(const VLIBSZLIST *pList, const char *szSep, char **pBuf, int *pcbBuf);

/* Keeps the items of pList also present in pOther: in place, or in a new list with
 * VLIBC_SZLIST_AND_NEW. NULL with 0x0D00 (also for two lists sorted in different orders) or
 * 0x0200. */
VLIBSZLIST *VLIBCSzListAnd(VLIBSZLIST *pList, const VLIBSZLIST *pOther, int flags);

/* A copy of the list in a block twice the size, strings compacted; the old block is freed.
 * NULL with 0x0D00 or 0x0200, the old list then intact. */
VLIBSZLIST *VLIBCSzListExpand(VLIBSZLIST *pList);

#ifdef __cplusplus
}
#endif

#endif
