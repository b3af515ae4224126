/*
 * UTF-8 text compared and upper-cased with Unicode rules rather than ASCII ones: full case
 * mapping (so "ß" upper-cases to "SS") and one collator per process, opened on first use.
 */
#ifndef VEXOCORE_UNICODE_H
#define VEXOCORE_UNICODE_H

#include <unicode/ucol.h>
#include <unicode/umachine.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sets *ppszLocale to the process's collation locale name (empty: the root collation).
 * 1 when the name is one of the accepted names (checked once per process unless bForce);
 * else -1 with 0x2000. */
int VLIBCUnicodeGetLocale(int bForce, const char **ppszLocale);

/* The process's collator, opened on first use and kept. NULL with 0x0900 when it cannot be
 * opened; the next call tries again. */
UCollator *VLIBCUnicodeOpenCollator(void);

/* Upper-cases the NUL-terminated src into *pDst (cchDst units), reallocating *pDst to the
 * result length + 1 units when the result does not fit with its terminator. Returns the length
 * in UTF-16 units, or -1 with 0x0D00, 0x0200 or 0x8000. */
int VLIBCUnicodeUTF16StrUpper(const UChar *src, UChar **pDst, int cchDst);

/* Compares a and b without case: -1, 0 or 1; -2 on any failure (0x0D00 for NULL, 0x0200,
 * 0x8000 for text that is not UTF-8, or no collator). */
int VLIBCUnicodeUTF8StrCaseCmp(const char *a, const char *b);

/* Upper-cases src into dst. Returns the byte length of the upper-cased text; the text is
 * copied only when that length is below cbDst, otherwise dst becomes empty (cbDst > 0).
 * -1 with 0x0D00 (NULL src, negative cbDst, NULL dst with a size), 0x0200 or 0x8000. */
int VLIBCUnicodeUTF8StrUpper(const char *src, char *dst, int cbDst);

/* The number of code points of sz; -1 with 0x0D00, 0x0200 or 0x8000. */
int VLIBCUnicodeUTF8StrCountChar(const char *sz);

#ifdef __cplusplus
}
#endif

#endif
