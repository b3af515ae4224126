/*
 * Decrypts by running VEXOBufCrypt again, since the scrambling is its own inverse.
 */
#include "vexocore/cipher.h"

extern "C" int VEXOBufDecrypt(const void *src, int cbSrc, void *dst, int *pcbDst)
{
	return VEXOBufCrypt(src, cbSrc, dst, pcbDst);
}
