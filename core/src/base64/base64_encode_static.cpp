#include "base64_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/base64.h"

extern "C" char *VEXOEncodingBase64EncodeStatic(const void *src, size_t cbSrc, int bStopAtNul)
{
	return vexo::guard<char *>(nullptr, [&]() -> char * {
		static char buf[vexo::base64::kStaticSize];
		if (src == nullptr)
			return nullptr;
		// The last byte stays 0, so the returned text is always terminated.
		VEXOEncodingBase64Encode(src, cbSrc, buf, sizeof(buf) - 1, bStopAtNul);
		return buf;
	});
}
