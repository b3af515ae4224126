/*
 * Encodes three input bytes into four characters at a time, stopping without an error when the
 * output has no room for another group.
 */
#include <cstring>

#include "base64_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/base64.h"
#include "vexocore/diag.h"

using vexo::base64::kAlphabet;
using vexo::base64::kPad;

extern "C" int VEXOEncodingBase64Encode(const void *src, size_t cbSrc, char *dst, int64_t cbDst, int bStopAtNul)
{
	return vexo::guard(0, [&] {
		VCHECK_PARAM(src != nullptr && dst != nullptr, 0);
		// This fill is what ends the text, since the loop writes no terminator; output that fills
		// cbDst exactly has none.
		if (cbDst > 0)
			std::memset(dst, 0, static_cast<size_t>(cbDst));

		const auto *in = static_cast<const unsigned char *>(src);
		int64_t out = 0;
		for (size_t i = 0; i < cbSrc; i += 3) {
			if ((bStopAtNul && in[i] == 0) || cbDst - out < 4)
				break;
			size_t n = cbSrc - i < 3 ? cbSrc - i : 3;
			// The single byte 0x4D gives v = 0x4D0000, so indexes 19 and 16 and the text "TQ==".
			unsigned v = in[i] << 16;
			if (n > 1)
				v |= in[i + 1] << 8;
			if (n > 2)
				v |= in[i + 2];
			dst[out] = kAlphabet[(v >> 18) & 63];
			dst[out + 1] = kAlphabet[(v >> 12) & 63];
			dst[out + 2] = n > 1 ? kAlphabet[(v >> 6) & 63] : kPad;
			dst[out + 3] = n > 2 ? kAlphabet[v & 63] : kPad;
			out += 4;
		}
		return 1;
	});
}
