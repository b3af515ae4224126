// Looks up one shadow entry for a root caller and returns it in two heap blocks: the spwd struct,
// and the buffer in *pszBuf that its strings point into. Both blocks can be handed in again for
// reuse, and the buffer must live as long as the entry is used.
#define VEXO_LOG_NAME "user_get.cpp"
#include <cstddef>
#include <cerrno>
#include <cstdlib>
#include <shadow.h>
#include <string>
#include <unistd.h>

#include "user/user_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/str.h"
#include "vexosdk/user.h"

extern "C" struct spwd *VEXOUserShadowGet(const char *szName, struct spwd *pEntry, char **pszBuf)
{
	VCHECK_ARG(NULL != szName && NULL != pszBuf, nullptr);
	if (::geteuid() != 0)
		return nullptr;
	return vexo::guard<struct spwd *>(nullptr, [&]() -> struct spwd * {
		// The files source's line when it answers first, parsed by the same parser; else the name
		// service itself. Read before anything is allocated here.
		std::string line;
		const bool fromFile = vexo::account::shadow_line(szName, &line) == 1;
		size_t cb = 4096;
		auto *entry = static_cast<struct spwd *>(VLIBCRealloc(pEntry, sizeof(struct spwd)));
		if (!entry) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return nullptr;
		}
		// The buffer starts at 4096 bytes and doubles on each ERANGE, so the sixteenth and last
		// attempt has 4096 * 2^15 bytes, 128 MiB.
		for (int tries = 0;; tries++) {
			if (tries == 16) {
				VLOG_ERR("getspnam_r(%s) failed. Too many buffer needed.", szName);
				VERR(VLIBC_ERR_NO_MEMORY);
				// The block may be the caller's pEntry, so after a failure from here on pEntry
				// must not be used or freed again; *pszBuf stays the caller's to free.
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
			const int err = fromFile ? ::sgetspent_r(line.c_str(), entry, buf, cb, &result)
						 : ::getspnam_r(szName, entry, buf, cb, &result);
			if (err == ERANGE) {
				cb *= 2;
				continue;
			}
			// An unknown name is reported as err 0 with a null result, so both have to be tested.
			if (err != 0 || !result) {
				errno = err;
				VLOG(LOG_DEBUG, "getspnam_r(%s) failed (%m)", szName);
				std::free(entry);
				return nullptr;
			}
			return entry;
		}
	});
}
