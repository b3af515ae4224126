/*
 * Finds the user, checks that homes are on for the account, copies out the path if asked and then,
 * as root, sees to the home and its web folder. A missing local home is made at once; for a
 * directory account, VEXOServiceHomePathFix first looks for an existing folder to take over.
 * Returns 0 or -1.
 */
#include <cerrno>
#include <cstring>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "home/service_home_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/home.h"
#include "vexosdk/volume.h"

namespace {

constexpr int kErrHomeOff = 0xD200;
constexpr int kErrUnlink = 0x3900;

// Makes the folder with mode 0755 and the home entry; the owner is set by the caller's ids.
int make_home(const VEXOUSER &u, uid_t uid, gid_t gid)
{
	if (VEXOFSMkdirP(u.dir, nullptr, 0, uid, gid, 0755) != 0) {
		VLOG_ERR("VEXOFSMkdirP(%s) failed (%m) " VERR_FMT, u.dir, VERR_ARGS);
		return -1;
	}
	// Needed for directory homes, which are made with ids 0 and 0; local homes are made with the
	// user's own.
	if (uid != u.uid && ::chown(u.dir, u.uid, u.gid) != 0) {
		VLOG_ERR("chown(%s, %u, %u) failed (%m)", u.dir, u.uid, u.gid);
		VERR(VLIBC_ERR_PERMISSION);
		return -1;
	}
	if (VEXOServiceHomeAclSet(u.dir, u.uid) != 0) {
		VLOG_ERR("Add ACL for home %s failed" VERR_FMT, u.dir, VERR_ARGS);
		return -1;
	}
	return 0;
}

int local_home(const VEXOUSER &u)
{
	if (!*u.dir) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	struct stat st {};
	if (::stat(u.dir, &st) == 0 && S_ISDIR(st.st_mode))
		return 0;
	// What holds the name is not a folder. lstat does not follow links, so a dangling link that
	// stat missed is removed too.
	if (::lstat(u.dir, &st) == 0 && ::unlink(u.dir) != 0) {
		VERR(kErrUnlink);
		VLOG_ERR("unlink(%s) failed (errno=%d message=%m)", u.dir, errno);
		return -1;
	}
	return make_home(u, u.uid, u.gid);
}

int directory_home(const VEXOUSER &u)
{
	// A domain machine account has no home of its own.
	const std::size_t n = std::strlen(u.name);
	if (n && u.name[n - 1] == '$')
		return 0;
	const int fixed = VEXOServiceHomePathFix(u.dir);
	// 1 means a matching folder was found, so none is made; 0 means there is none yet.
	if (fixed != 0)
		return fixed < 0 ? -1 : 0;
	// With the process mask at 0, mode 0755 takes effect whatever mask the caller had.
	const vexo::home::NoUmask mask;
	if (!*u.dir) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	// Made by root, then given to the user.
	return make_home(u, 0, 0);
}

} // namespace

extern "C" int VEXOServiceHomePathResolve(const char *szUserName, char *szPath, int cbPath)
{
	return vexo::guard(-1, [&] {
		// The guest account gets no home: this succeeds and leaves szPath untouched.
		if (szUserName && strcasecmp(szUserName, "guest") == 0)
			return 0;
		VEXOUSER *raw = nullptr;
		if (VEXOUserGet(szUserName, &raw) != 0)
			return -1;
		const std::unique_ptr<VEXOUSER, decltype(&VEXOUserFree)> user(raw, VEXOUserFree);
		const uid_t uid = user->uid;
		if (!VEXOServiceUserHomeIsEnabled(user->authType, &uid)) {
			VERR(kErrHomeOff);
			return -1;
		}
		if (szPath) {
			// The NUL counts: "/var/services/homes/ann" has 23 characters and needs a cbPath of
			// 24.
			if (cbPath <= 0 || std::strlen(user->dir) + 1 > static_cast<std::size_t>(cbPath)) {
				VERR(VLIBC_ERR_BUF_TOO_SMALL);
				return -1;
			}
			std::strcpy(szPath, user->dir);
		}
		const vexo::home::RootEuid root;
		if ((user->authType == VEXO_AUTH_LOCAL ? local_home(*user) : directory_home(*user)) != 0)
			return -1;
		return VEXOServiceHomeWebDirSet(user->dir, user->uid, user->gid) == 0 ? 0 : -1;
	});
}
