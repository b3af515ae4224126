/*
 * Reads yes/no settings, maps an account kind to its settings key, and adds logging to the switch
 * to root and back.
 */
#include "home/service_home_internal.h"

#include <cstring>
#include <unistd.h>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexosdk/user.h"

namespace vexo::home {

bool on(const char *key)
{
	char value[16];
	// Out of memory is no "no": it fails the caller.
	return vexo::across([&] { return VLIBCFileGetKeyValue(kInfo, key, value, sizeof value, 0); }) > 0 &&
	       std::strcmp(value, "yes") == 0;
}

const char *enable_key(int authType)
{
	switch (authType) {
	case VEXO_AUTH_LOCAL:
		return "userHomeEnable";
	case VEXO_AUTH_DOMAIN:
		return "enableduserhome";
	case VEXO_AUTH_LDAP:
		return "enableluserhome";
	default:
		return nullptr;
	}
}

RootEuid::RootEuid()
{
	// A failed switch is only logged; the code under this object goes on with the ids it has, and
	// its own calls must report the failure.
	if (!root_.ok())
		VLOG_ERR("seteuid root failed (euid=%u egid=%u err=%m)" VERR_FMT, ::geteuid(), ::getegid(), VERR_ARGS);
}

RootEuid::~RootEuid()
{
	// Taken before restore() so that the log can name the uid.
	const uid_t user = root_.user();
	if (!root_.restore())
		VLOG_ERR("seteuid back failed (uid=%u err=%m)" VERR_FMT, user, VERR_ARGS);
}

} // namespace vexo::home
