#define VEXO_LOG_NAME "user_get.cpp"
#include <cstddef>
#include <cerrno>
#include <cstdlib>
#include <shadow.h>
#include <unistd.h>

#include "vexocore/diag.h"
#include "vexocore/str.h"
#include "vexosdk/user.h"

extern "C" struct spwd *VEXOUserShadowGet(const char *szName, struct spwd *pEntry, char **pszBuf)
{
	VCHECK_ARG(NULL != szName && NULL != pszBuf, nullptr);
	if (::geteuid() != 0)
		return nullptr;
	size_t cb = 4096;
	auto *entry = static_cast<struct spwd *>(VLIBCRealloc(pEntry, sizeof(struct spwd)));
	if (!entry) {
		VERR(VLIBC_ERR_NO_MEMORY);
		return nullptr;
	}
	for (int tries = 0;; tries++) {
		if (tries == 16) {
			VLOG_ERR("getspnam_r(%s) failed. Too many buffer needed.", szName);
			VERR(VLIBC_ERR_NO_MEMORY);
			std::free(entry);
			return nullptr;
		}
		char *buf = static_cast<char *>(VLIBCRealloc(*pszBuf, cb));
		*pszBuf = buf;
		if (!buf) {
			VERR(VLIBC_ERR_NO_MEMORY);
			std::free(entry);
			return nullptr;
		}
		struct spwd *result = nullptr;
		const int err = ::getspnam_r(szName, entry, buf, cb, &result);
		if (err == ERANGE) {
			cb *= 2;
			continue;
		}
		if (err != 0 || !result) {
			errno = err;
			VLOG(LOG_DEBUG, "getspnam_r(%s) failed (%m)", szName);
			std::free(entry);
			return nullptr;
		}
		return entry;
	}
}
