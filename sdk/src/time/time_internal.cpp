/*
 * Takes and gives back the settings lock for a scope, and checks the characters of server names.
 */
#include "time/time_internal.h"

#include <cctype>

#include "vexocore/lock.h"

namespace vexo::sdk::time {

SettingsLock::SettingsLock(bool exclusive)
{
	held_ = VLIBCFileLock(VLIBC_LOCK_VEXOINFO | (exclusive ? VLIBC_LOCK_EX_NB : VLIBC_LOCK_SH_NB), 5) == 0;
}

SettingsLock::~SettingsLock()
{
	release();
}

bool SettingsLock::release()
{
	if (!held_)
		return true;
	// Cleared before the unlock, so the destructor does not try again after an early release, even
	// a failed one.
	held_ = false;
	return VLIBCFileUnlock(VLIBC_LOCK_VEXOINFO) == 0;
}

bool server_ok(const char *name)
{
	// A null name passes, like an empty one.
	for (const char *p = name; p && *p; p++)
		if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '.' && *p != '-' && *p != ':' && *p != '_')
			return false;
	return true;
}

} // namespace vexo::sdk::time
