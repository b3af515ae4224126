/* The reversible cipher of passwords that the system must be able to give back, and the string
 * form in which they are stored: the scrambled bytes as Base64 text. */
#ifndef VEXOCORE_CIPHER_H
#define VEXOCORE_CIPHER_H

#ifdef __cplusplus
extern "C" {
#endif

/* Zero-fills dst over *pcbDst bytes and scrambles the cbSrc bytes of src into it; scrambling
 * the result again gives src back. *pcbDst must be at least cbSrc. 0 with *pcbDst = cbSrc;
 * -1 for NULL arguments or a short dst. */
int VEXOBufCrypt(const void *src, int cbSrc, void *dst, int *pcbDst);
/* Both are VEXOBufCrypt. */
int VEXOBufEncrypt(const void *src, int cbSrc, void *dst, int *pcbDst);
int VEXOBufDecrypt(const void *src, int cbSrc, void *dst, int *pcbDst);

/* Writes the stored form of szPlain into szEncrypted, which needs
 * 4 * ((strlen(szPlain) + 2) / 3) + 1 bytes. szEncrypted, or NULL with the error state set. */
char *VLIBCryptSzEncrypt(const char *szPlain, char *szEncrypted, int cbEncrypted);
/* Gives back the text of a stored form into szPlain, which needs
 * 3 * ((strlen(szEncrypted) + 3) / 4) + 1 bytes. szPlain, or NULL with the error state set. */
char *VLIBCryptSzDecrypt(const char *szEncrypted, char *szPlain, int cbPlain);

#ifdef __cplusplus
}
#endif

#endif
