/*
 * Names the current user from USERNAME, or else from the account of the real user ID. The static
 * buffer is rewritten by each call and stays empty when no name is found.
 */
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "vexosdk/log.h"
#include "vexosdk/user.h"

extern "C" const char *VEXOLogUserNameGet(void)
{
	static char buf[256];
	buf[0] = '\0';
	if (const char *env = std::getenv("USERNAME")) {
		std::snprintf(buf, sizeof buf, "%s", env);
		return buf;
	}
	VEXOUSER *user = nullptr;
	if (VEXOUserGetByUID(static_cast<uint32_t>(::getuid()), &user) == 0 && user && user->name)
		std::snprintf(buf, sizeof buf, "%s", user->name);
	VEXOUserFree(user);
	return buf;
}
