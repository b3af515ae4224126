/*
 * Encrypts through the same self-inverse VEXOBufCrypt call that decryption uses.
 */
#include "vexocore/cipher.h"

extern "C" int VEXOBufEncrypt(const void *src, int cbSrc, void *dst, int *pcbDst)
{
	return VEXOBufCrypt(src, cbSrc, dst, pcbDst);
}
