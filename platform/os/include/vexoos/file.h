/*
 * File helpers of the operating system's libraries that the backup engine calls.
 */
#ifndef VEXOOS_FILE_H
#define VEXOOS_FILE_H

#include "vexocore/szhash.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Copies the regular file szSrc to szDst (replaced, or made with szSrc's mode), flushed to
 * disk. 0, or -1: 0x0D00 for a NULL argument, 0x0900 when either cannot be opened, 0x0A00 on a
 * read error, 0x0B00 on a write error. */
int VEXOFileCopy(const char *szSrc, const char *szDst);

/* Every "key<sep>value" line of szFile into *ppHash (which may be NULL and is replaced when it
 * grows): split at the first character of szSep, both sides trimmed of white space and one
 * pair of double quotes; blank lines, comment lines ("#" or ";") and lines without the
 * separator are skipped; a later key replaces an earlier one. The number of keys in the hash,
 * or -1: 0x0D00 for a NULL argument, 0x0900 when the file cannot be opened, 0x0200. */
int VLIBCFileGetKeys(const char *szFile, const char *szSep, VLIBSZHASH **ppHash);

#ifdef __cplusplus
}
#endif

#endif
