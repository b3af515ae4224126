// The stored database root password, given back in plain text.
#include <cstring>
#include <vector>

#include "appbkp_int.hpp"
#include "vexo/guard.hpp"
#include "vexocore/base64.h"
#include "vexocore/cipher.h"
#include "vexocore/error.h"
#include "vexocore/file.h"

using namespace vexo::appbkp;

// Undoes what MySQLPassSet stored: the base64 text is decoded, then decrypted straight into szBuf.
// The caller owns the plain text and has to wipe it, as VEXOBackupMySQLGenCnf does.
extern "C" int VEXOBackupMySQLPassGet(char *szBuf, int size)
{
	return vexo::guard(-1, [&] {
		if (!szBuf || size <= 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		char text[3072] = "";
		if (VLIBCFileGetKeyValue(kMySQLPass, "password", text, sizeof text, 0) <= 0) {
			APPBKP_ERR("VLIBCFileGetKeyValue() failed!! szFile=[%s], vexoerr=[0x%04X]", kMySQLPass, VLIBCErrGet());
			return -1;
		}
		const std::size_t len = std::strlen(text);
		// Base64 turns 4 characters into at most 3 bytes, so the text's own length is always
		// enough; the extra byte keeps the buffer from being empty.
		std::vector<unsigned char> scrambled(len + 1);
		int cb = static_cast<int>(len);
		if (!VEXOEncodingBase64Decode(text, len, scrambled.data(), &cb)) {
			VERR(VLIBC_ERR_MALFORMED);
			APPBKP_ERR("VEXOEncodingBase64Decode() failed: the stored password of [%s] is not valid", kMySQLPass);
			return -1;
		}
		// The text and its terminator must both fit.
		if (cb >= size) {
			VERR(VLIBC_ERR_BUF_TOO_SMALL);
			APPBKP_ERR("The stored password of [%s] is longer than the buffer of [%d] bytes", kMySQLPass, size);
			return -1;
		}
		int out = size;
		if (cb > 0 && VEXOBufDecrypt(scrambled.data(), cb, szBuf, &out) != 0) {
			APPBKP_ERR("VEXOBufDecrypt() failed");
			return -1;
		}
		// Counts on the plain text being as long as its scrambled form. The test above keeps cb
		// inside szBuf: a size of 769 takes 768 bytes and this terminator.
		szBuf[cb] = '\0';
		::explicit_bzero(scrambled.data(), scrambled.size());
		return 0;
	});
}
