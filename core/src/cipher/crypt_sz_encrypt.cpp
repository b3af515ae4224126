/*
 * Encrypts a string into a scratch buffer and writes that as Base64 text into szEncrypted.
 */
#include <cstring>
#include <vector>

#include "vexo/guard.hpp"
#include "vexocore/base64.h"
#include "vexocore/cipher.h"
#include "vexocore/diag.h"

extern "C" char *VLIBCryptSzEncrypt(const char *szPlain, char *szEncrypted, int cbEncrypted)
{
	return vexo::guard<char *>(nullptr, [&]() -> char * {
		VCHECK_ARG(((void *)0) != szPlain, nullptr);
		VCHECK_ARG(NULL != szEncrypted, nullptr);

		const size_t len = std::strlen(szPlain);
		// The length limit keeps the later casts to int in range. The output needs whole groups of
		// four and a terminator: 5 characters take 4 * 2 + 1 = 9 bytes.
		if (len > static_cast<size_t>(INT32_MAX / 4 - 1) ||
		    static_cast<int64_t>(cbEncrypted) < 4 * static_cast<int64_t>((len + 2) / 3) + 1) {
			VERR(VLIBC_ERR_BUF_TOO_SMALL);
			return nullptr;
		}
		// The spare byte keeps data() non-null for an empty string, as VEXOBufCrypt refuses a null
		// dst; cb comes back as len, so it is not encoded.
		std::vector<unsigned char> scrambled(len + 1);
		int cb = static_cast<int>(scrambled.size());
		int rc = VEXOBufEncrypt(szPlain, static_cast<int>(len), scrambled.data(), &cb);
		if (rc == 0)
			VEXOEncodingBase64Encode(scrambled.data(), static_cast<size_t>(cb), szEncrypted, cbEncrypted, 0);
		explicit_bzero(scrambled.data(), scrambled.size());
		return rc == 0 ? szEncrypted : nullptr;
	});
}
