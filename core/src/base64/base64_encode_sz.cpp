/*
 * Encodes into the shared static buffer, ending early at a group whose first byte is zero.
 */
#include "vexocore/base64.h"

extern "C" char *VEXOEncodingBase64EncodeSz(const char *sz, size_t cbSrc)
{
	return VEXOEncodingBase64EncodeStatic(sz, cbSrc, 1);
}
