// What the home folders functions share: the settings they read and the effective uid and
// file-creation mask held for the time of a home's creation.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include "acl/acl_internal.h"

namespace vexo::home {

inline constexpr char kInfo[] = "/etc/vexoinfo.conf";
inline constexpr char kHomes[] = "/var/services/homes";
inline constexpr char kDirHomes[] = "/var/services/dirhomes";
// A homes link that points here means the service is off.
inline constexpr char kFakeLink[] = "/volume1/@fake_home_link";

// Whether a setting of "/etc/vexoinfo.conf" is "yes".
bool on(const char *key);

// The settings key of an account kind (local, domain, LDAP), or nullptr for another value.
const char *enable_key(int authType);

// Works as root for its life, the switch and the way back logged when they fail: the effective
// uid it found goes back on every way out.
class RootEuid {
public:
	RootEuid();
	~RootEuid();

private:
	vexo::acl::RootEuid root_;
};

// A file-creation mask of 0 for its life.
class NoUmask {
public:
	NoUmask() : old_(::umask(0)) {}
	~NoUmask() { ::umask(old_); }
	NoUmask(const NoUmask &) = delete;
	NoUmask &operator=(const NoUmask &) = delete;

private:
	mode_t old_;
};

} // namespace vexo::home
