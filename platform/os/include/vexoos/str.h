/*
 * String helpers of the operating system's core library that the backup engine calls.
 */
#ifndef VEXOOS_STR_H
#define VEXOOS_STR_H

#include "vexocore/szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Joins the items of pList with szSep between them into a new heap text in *pszOut (free()
 * it); an empty list gives "". The length of the text, or -1 (0x0D00 for a NULL argument,
 * 0x0200 when memory runs out) with *pszOut untouched. */
int VLIBCStrJoin(const VLIBSZLIST *pList, const char *szSep, char **pszOut);

/* The Base64 text of cbBytes bytes at pBytes as a new heap text (free()), or NULL: 0x0D00 for
 * a NULL pointer or a negative length, 0x0200 when memory runs out. */
char *SzBase64EncodeBuffer(const void *pBytes, int cbBytes);

#ifdef __cplusplus
}
#endif

#endif
