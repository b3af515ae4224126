/*
 * Decides whether homes are usable for an account type, from settings and from the symbolic link
 * on disk. A remote home share selects kDirHomes; without one, userHomeEnable must be on and
 * kHomes is examined.
 */
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "home/service_home_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/home.h"

extern "C" int VEXOServiceUserHomeIsEnabled(int authType, const uid_t *pUid)
{
	return vexo::guard(0, [&] {
		using namespace vexo::home;
		if (!enable_key(authType))
			return 0;
		const char *link = kDirHomes;
		if (VEXOServiceRemoteHomeCheck(authType, nullptr, 0) != 1) {
			if (!on("userHomeEnable"))
				return 0;
			link = kHomes;
		}
		struct stat st {};
		if (::lstat(link, &st) != 0 || !S_ISLNK(st.st_mode))
			return 0;
		char target[PATH_MAX];
		const ssize_t n = ::readlink(link, target, sizeof target - 1);
		// readlink adds no terminator, hence the byte kept free in the size passed above.
		if (n < 0) {
			VLOG_ERR("readlink(%s) failed (%m)", link);
			return 0;
		}
		target[n] = '\0';
		if (std::strcmp(target, kFakeLink) == 0)
			return 0;
		// Other account types depend on their own setting, and pUid matters to local accounts
		// alone.
		if (authType != VEXO_AUTH_LOCAL)
			return on(enable_key(authType)) ? 1 : 0;
		// The guest account (1025) and the system accounts have no home.
		if (pUid && (*pUid == 1025 || (*pUid >= 1 && *pUid <= 1023)))
			return 0;
		return 1;
	});
}
