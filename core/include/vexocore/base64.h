/* Base64 text (RFC 4648 alphabet, "=" padding, no line breaks). */
#ifndef VEXOCORE_BASE64_H
#define VEXOCORE_BASE64_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Zero-fills dst over cbDst bytes, then encodes src group by group (3 bytes into 4 characters,
 * a last group of 1 or 2 bytes padded with "="). Stops at the end of src, before a group that
 * starts with a 0 byte when bStopAtNul is set, or before 4 characters that would not fit; so
 * the text is terminated only when cbDst exceeds it: give 4 * ceil(cbSrc / 3) + 1 bytes.
 * 1; 0 for a NULL src or dst. */
int VEXOEncodingBase64Encode(const void *src, size_t cbSrc, char *dst, int64_t cbDst, int bStopAtNul);

/* Encodes into one static buffer of the library (3072 bytes; always terminated, so at most
 * 2301 input bytes are encoded) and returns it; the next call overwrites it. NULL for NULL. */
char *VEXOEncodingBase64EncodeStatic(const void *src, size_t cbSrc, int bStopAtNul);
/* The same without the stop at a 0 byte. */
char *VEXOEncodingBase64EncodeBuf(const void *src, size_t cbSrc);
/* The same, stopping at the text's terminating 0. */
char *VEXOEncodingBase64EncodeSz(const char *sz, size_t cbSrc);

/* Decodes groups of 4 characters into dst; *pcbDst gives the room and receives the bytes
 * written. "=" or "==" may end only the last group of the input. Stops at a character outside
 * the alphabet (white space included), a misplaced "=", or a byte that would not fit; what was
 * decoded before stays in dst. 1 when the whole input was consumed, else 0 (also for NULL). */
int VEXOEncodingBase64Decode(const char *src, size_t cchSrc, void *dst, int *pcbDst);

#ifdef __cplusplus
}
#endif

#endif
