/*
 * Encodes bytes as Base64 into a new string, which the caller releases with free().
 */
#include <cstdlib>
#include <string>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexocore/base64.h"
#include "vexocore/diag.h"
#include "vexoos/str.h"

extern "C" char *SzBase64EncodeBuffer(const void *pBytes, int cbBytes)
{
	return vexo::guard<char *>(nullptr, [&]() -> char * {
		if (const int code = vexo::os::enter("SzBase64EncodeBuffer", {std::to_string(cbBytes)})) {
			VERR(code);
			return nullptr;
		}
		VCHECK_PARAM(pBytes && cbBytes >= 0, nullptr);
		// Each started group of three bytes takes four characters, plus one for the terminator: 4
		// bytes need 4 * 2 + 1 = 9, and 0 bytes need 1.
		const std::size_t size = 4 * ((static_cast<std::size_t>(cbBytes) + 2) / 3) + 1;
		char *text = static_cast<char *>(std::malloc(size));
		if (!text) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return nullptr;
		}
		VEXOEncodingBase64Encode(pBytes, static_cast<std::size_t>(cbBytes), text, static_cast<int64_t>(size), 0);
		return text;
	});
}
