/*
 * Verification of a folder's contents against the list "checksum.vexo" that ships in it.
 *
 * An entry line holds five fields separated by blanks: the file's CRC as "cksum -o 3" prints it
 * (the Ethernet polynomial, the length not folded in), its size, its name relative to the
 * folder, an offset code (the size plus the offset of a 4-byte sample; negative: anywhere) and
 * the sample's byte sum. The list may end in the trailer "# Vexocksum <sizes> <offset codes>
 * <byte sums>" with the totals of the three columns.
 */
#ifndef VEXOCORE_CHECKSUM_H
#define VEXOCORE_CHECKSUM_H

#ifdef __cplusplus
extern "C" {
#endif

/* Codes of the verification, besides the core table's. */
#define VLIBC_ERR_SEEK       0x2600 /* the sample offset cannot be reached */
#define VLIBC_ERR_BAD_OFFSET 0x3200 /* an offset code smaller than the file's size */
#define VLIBC_ERR_CHECKSUM   0x3800 /* the folder does not match its list, or the list is malformed */

/*
 * Files without bytes to sample stand for their kind by a fixed sample offset and byte sum,
 * which the list gives for them (offset code: the size plus the offset). The sums lie above
 * 4 x 255, so no read can give them, and they tell an empty file from a FIFO or a device,
 * whose checksum and size are all "0 0".
 */
#define VEXO_CKSUM_OFFSET_EMPTY   0
#define VEXO_CKSUM_SUM_EMPTY      1021
#define VEXO_CKSUM_OFFSET_FIFO    0
#define VEXO_CKSUM_SUM_FIFO       1022
#define VEXO_CKSUM_OFFSET_CHR     0
#define VEXO_CKSUM_SUM_CHR        1023
#define VEXO_CKSUM_OFFSET_BLK     0
#define VEXO_CKSUM_SUM_BLK        1024
#define VEXO_CKSUM_OFFSET_SYMLINK 0
#define VEXO_CKSUM_SUM_SYMLINK    1025

/*
 * Checks every file that szDir's "checksum.vexo" lists, in order, up to the end of the list or
 * a trailer whose totals match; with bNeedTrailer that trailer must be there. Names must stay
 * inside the folder (no absolute names, no ".."). 0 when at least one file was checked and all
 * match; else the code of the first failure (the error state is left alone): 0x0D00 (NULL
 * folder), 0x0200 (out of memory), 0x0900 (no list; a sample file cannot be opened), 0x0A00
 * (the list or a sample cannot be read), 0x2700 (a listed file missing), 0x8100 (cksum
 * failed), 0x3200, 0x2600 or 0x3800 (a mismatch, a malformed line, an unmatched trailer, no
 * entries).
 */
int VEXODirChecksumVerify(const char *szDir, int bNeedTrailer);

#ifdef __cplusplus
}
#endif

#endif
