/*
 * Builds the path of the encrypted folder by wrapping the last component in @ signs:
 * "/volume1/photo" gives "/volume1/@photo@".
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBShareEncryptPathGet(const char *sharePath, char *encPath, unsigned size)
{
	return vexo::guard(-1, [&] {
		if (!sharePath || !encPath) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		const std::size_t len = std::strlen(sharePath);
		// The two @ signs and the NUL are the three extra bytes: a path of 14 characters needs a
		// buffer of 17.
		if (size < len + 3) {
			VERR(VLIBC_ERR_BUF_TOO_SMALL);
			return -1;
		}
		const char *slash = std::strrchr(sharePath, '/');
		if (!slash) {
			VLOG_ERR("[%s] path error", sharePath);
			VERR(0xBE00);
			return -1;
		}
		const std::string parent(sharePath, static_cast<std::size_t>(slash - sharePath));
		std::snprintf(encPath, size, "%s/@%s@", parent.c_str(), slash + 1);
		return 0;
	});
}
