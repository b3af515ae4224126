/*
 * Turns Base64 text back into the plain string by decoding it into a scratch buffer and decrypting
 * that into szPlain.
 */
#include <cstring>
#include <vector>

#include "vexo/guard.hpp"
#include "vexocore/base64.h"
#include "vexocore/cipher.h"
#include "vexocore/diag.h"

extern "C" char *VLIBCryptSzDecrypt(const char *szEncrypted, char *szPlain, int cbPlain)
{
	return vexo::guard<char *>(nullptr, [&]() -> char * {
		VCHECK_ARG(((void *)0) != szEncrypted, nullptr);
		VCHECK_ARG(NULL != szPlain, nullptr);

		const size_t len = std::strlen(szEncrypted);
		// The group count is rounded up and one byte added for the terminator: 8 characters need 3
		// * 2 + 1 = 7 bytes.
		const int64_t need = 3 * static_cast<int64_t>((len + 3) / 4) + 1;
		if (need > INT32_MAX || cbPlain < need) {
			VERR(VLIBC_ERR_BUF_TOO_SMALL);
			return nullptr;
		}
		std::vector<unsigned char> scrambled(static_cast<size_t>(need));
		int cb = static_cast<int>(scrambled.size());
		char *result = nullptr;
		if (!VEXOEncodingBase64Decode(szEncrypted, len, scrambled.data(), &cb))
			VERR(VLIBC_ERR_MALFORMED);
		else if (VEXOBufDecrypt(scrambled.data(), cb, szPlain, &cbPlain) == 0)
			result = szPlain; // the cipher zero-filled szPlain past the text: it is terminated
		// Reached after a failed decode or decryption too, so the scratch bytes are wiped before
		// the vector frees them.
		explicit_bzero(scrambled.data(), scrambled.size());
		return result;
	});
}
