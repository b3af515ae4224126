/*
 * VLIBSZHASH: a string-to-string map held in one heap block: the header, an open-addressing
 * slot table with linear probing, then the string area into which keys and values are copied.
 * An insertion that needs room rebuilds the block, so setters take the address of the caller's
 * pointer and replace it; on failure the caller's hash is left as it was. The slot order (the
 * order of enumeration and of written lines) follows from the hash function, the probe order
 * and the growth rule.
 */
#ifndef VEXOCORE_SZHASH_H
#define VEXOCORE_SZHASH_H

#include <stdio.h>

#include "vexocore/szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Empty: both NULL. Live: key set. Removed: key NULL, value left set. */
typedef struct _tag_VLIBSZHASHSLOT {
	char *pszKey;
	char *pszValue;
} VLIBSZHASHSLOT;

typedef struct _tag_VLIBSZHASH {
	int cbTotal;  /* size of the string area */
	int cbFree;   /* unused bytes left in the string area */
	int nSlot;    /* number of slots */
	int nPair;    /* number of live pairs */
	char *pFree;  /* next free byte of the string area */
	VLIBSZHASHSLOT slot[];
} VLIBSZHASH;

/* 31 slots and max(cbSize, 512) string bytes; NULL with 0x0200. */
VLIBSZHASH *VLIBCSzHashAlloc(int cbSize);
/* A zeroed hash with exactly these sizes; NULL with 0x0D00 (no slots, negative size) or 0x0200. */
VLIBSZHASH *VLIBCSzHashAllocator(int nSlot, int cbSize);
/* NULL allowed. */
void VLIBCSzHashFree(VLIBSZHASH *pHash);

/* Inserts or replaces; returns the slot index, or -1 (0x0D00, 0x0200). *pHash may change. */
int VLIBCSzHashSetValue(VLIBSZHASH **pHash, const char *szKey, const char *szValue);
/* The value (inside the block: valid until the hash changes); NULL when missing or for NULL. */
const char *VLIBCSzHashGetValue(const VLIBSZHASH *pHash, const char *szKey);
/* Removes the pair and returns its value (still inside the block); NULL when missing. */
const char *VLIBCSzHashRemoveKey(VLIBSZHASH *pHash, const char *szKey);
/* Removes every pair and frees the whole string area. NULL allowed. */
void VLIBCHashRemoveAll(VLIBSZHASH *pHash);

/* The number of pairs; -1 for NULL (PairNum also records 0x0D00). */
int VLIBCSzHashPairNum(const VLIBSZHASH *pHash);
int VLIBCSzHashPairCount(const VLIBSZHASH *pHash);

/* Pushes every key in slot order onto *pList when pList is given; returns the number of keys,
 * or -1 for a NULL hash or a failed push. */
int VLIBCSzHashEnumKey(const VLIBSZHASH *pHash, VLIBSZLIST **pList);

/* Writes "[szSection]\n" when szSection is given, then one line per pair in slot order through
 * szFormat (NULL: "%s=%s\n") with key and value. 0, or -1 with 0x0D00 (bad arguments or format)
 * or 0x0B00. */
int VLIBCSzHashFileWrite(FILE *fp, const char *szSection, const VLIBSZHASH *pHash, const char *szFormat);

/* A key/value line format: "%s", then "=", then "%s", then a newline, and no conversion but the
 * two "%s" ("%%" allowed). NULL is accepted. 0, or -1 with 0x4000. */
int VLIBCFileCheckFormat(const char *szFormat);

#ifdef __cplusplus
}
#endif

#endif
