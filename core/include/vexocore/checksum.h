/* Verification of a folder's contents against the list "checksum.vexo" that ships in it. */
#ifndef VEXOCORE_CHECKSUM_H
#define VEXOCORE_CHECKSUM_H

#ifdef __cplusplus
extern "C" {
#endif

/* Checks every file that szDir's "checksum.vexo" lists; with bNeedTrailer the list must end in
 * a matching trailer line. 0 when the folder is complete and unchanged, else an error code
 * (0x0900 no list, 0x2700 a listed file missing, 0x3800 a mismatch, ...). */
int VEXODirChecksumVerify(const char *szDir, int bNeedTrailer);

#ifdef __cplusplus
}
#endif

#endif
