/*
 * Small text and buffer functions shared by the file formats and the libraries: trimming with
 * one level of quote removal, splitting into string lists, formatting into growing heap
 * buffers, substring replacement, the colon escape of stored names, and heap buffer growth.
 */
#ifndef VEXOCORE_STR_H
#define VEXOCORE_STR_H

#include <stdarg.h>
#include <stddef.h>

#include "vexocore/szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Removes leading and trailing space, tab, CR and LF, then one pair of enclosing double quotes.
 * In place when szOut is NULL or sz, else into szOut (which must not lie inside sz). Returns the
 * new length, or -1 with 0x0D00. */
int VLIBCStrTrimSpace(char *sz, char *szOut);

/* strsep() repeated until it yields a non-empty token; NULL when the text is used up. */
char *VLIBCStrSepNext(char **pszCursor, const char *szDelims);

/* Pushes every token of sz split at any of szDelims onto the existing list *ppList: Sep keeps
 * empty tokens, Tok skips them. The number pushed, or -1 (0x0D00, 0x0200, a failed push). */
int VLIBCStrSep(const char *sz, const char *szDelims, VLIBSZLIST **ppList);
int VLIBCStrTok(const char *sz, const char *szDelims, VLIBSZLIST **ppList);

/* Splits sz at its first "=", trims and unquotes both sides and pushes key then value.
 * 0, or -1 (0x0D00 when there is no "=" or the key is empty). */
int VLIBCStrSepPair(const char *sz, VLIBSZLIST **ppList);

/* vsnprintf into the heap buffer *pszNew of *pcbAlloc bytes. 0 when the text fitted; 1 when it
 * did not, after growing the buffer to the needed size (format again with a fresh va_list);
 * -1 on failure: 0x3100 (the buffer is freed and *pszNew set to NULL) or 0x0200 (the buffer is
 * kept). *pcchOut, when given, receives the formatted length. */
int VLIBCStrVPrintf(char **pszNew, int *pcbAlloc, int *pcchOut, const char *format, va_list ap);

/* Formats into the heap buffer szBuf of *pcbBuf bytes (a new 256-byte one when szBuf is NULL),
 * growing it; returns the buffer, which may have moved, with its size in *pcbBuf. NULL on
 * failure: after a formatting or allocation failure the buffer has been freed. */
char *VLIBCStrSet(char *szBuf, int *pcbBuf, int *pcchOut, const char *format, ...)
	__attribute__((format(printf, 4, 5)));

/* A new heap string holding the formatted text, to be freed with VLIBCStrPut; NULL on failure. */
char *VLIBCStrGet(const char *format, ...) __attribute__((format(printf, 1, 2)));
void VLIBCStrPut(char *sz);

/* Appends sz to the growing heap buffer *pszBuf of *pcbBuf bytes, starting one when there is
 * none. 0, or -1 with 0x0D00 or 0x0200 (the buffer then unchanged). */
int VLIBCStrCat(char **pszBuf, int *pcbBuf, const char *sz);

/* Replaces the first szOld in sz by szNew, into szOut or (szOut NULL) in place; cbOut is the
 * room of the result. 1 when replaced, 0 when szOld does not occur, -1 with 0x0D00 or 0x0100
 * (the result, length(sz) - length(szOld) + length(szNew) + 1 bytes, would not fit). */
int VLIBCStrReplace(char *sz, const char *szOld, const char *szNew, char *szOut, int cbOut);
int VLIBCStrDelete(char *sz, const char *szSub, char *szOut, int cbOut);

/* Lower-cases byte by byte with tolower(); in place when szOut is NULL, else into szOut of cbOut
 * bytes (length + 1 needed: 0x0100). The second argument is unused. Returns the result, or NULL. */
char *VLIBCStrCaseLower(const char *sz, int reserved, char *szOut, int cbOut);

/* Decodes the escape of stored names into szDst (not szSrc; length + 1 bytes): ";," is ":",
 * ";;" is ";", and any other ";" ends the text. The decoded length, or -1 (0x0D00, 0x0100). */
int VLIBCStrDecodeColon(const char *szSrc, char *szDst, int cbDst);

/* Makes *ppData hold at least cbNeed bytes: a zeroed new block when it is NULL, else grown with
 * realloc when *pcbAlloc is smaller (on failure the old block is freed and *ppData set to NULL).
 * 0, or -1 with 0x0D00 or 0x0200. */
int VLIBCCheckAndRealloc(void **ppData, int *pcbAlloc, size_t cbNeed);

/* realloc() that frees p and returns NULL when cb is 0 or the reallocation fails. */
void *VLIBCRealloc(void *p, size_t cb);

#ifdef __cplusplus
}
#endif

#endif
