#include "base64_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/base64.h"
#include "vexocore/diag.h"

using vexo::base64::kPad;

namespace {

// Whether the "=" at src[i] is allowed: in the input's last group, as its fourth character or
// as the third followed by a fourth "=".
bool pad_allowed(const char *src, size_t cchSrc, size_t i)
{
	size_t pos = i % 4;
	if (i - pos + 4 != cchSrc || pos < 2)
		return false;
	return pos == 3 || src[i + 1] == kPad;
}

} // namespace

extern "C" int VEXOEncodingBase64Decode(const char *src, size_t cchSrc, void *dst, int *pcbDst)
{
	return vexo::guard(0, [&] {
		VCHECK_PARAM(src != nullptr && dst != nullptr && pcbDst != nullptr, 0);

		auto *out = static_cast<unsigned char *>(dst);
		const int room = *pcbDst > 0 ? *pcbDst : 0;
		int written = 0;
		unsigned bits = 0; // the pending bits, nbits of them, in the low end
		int nbits = 0;
		size_t i = 0;
		for (; i < cchSrc; ++i) {
			if (src[i] == kPad) {
				if (pad_allowed(src, cchSrc, i))
					i = cchSrc;
				break;
			}
			int v = vexo::base64::value(src[i]);
			if (v < 0)
				break;
			bits = ((bits << 6) | static_cast<unsigned>(v)) & 0xFFFF;
			nbits += 6;
			if (nbits >= 8) {
				if (written == room)
					break;
				nbits -= 8;
				out[written++] = static_cast<unsigned char>(bits >> nbits);
			}
		}
		*pcbDst = written;
		return i == cchSrc && cchSrc % 4 == 0 ? 1 : 0;
	});
}
