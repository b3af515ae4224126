/*
 * Encodes all cbSrc bytes, zeros included, into a static buffer that the next call overwrites.
 */
#include "vexocore/base64.h"

extern "C" char *VEXOEncodingBase64EncodeBuf(const void *src, size_t cbSrc)
{
	return VEXOEncodingBase64EncodeStatic(src, cbSrc, 0);
}
