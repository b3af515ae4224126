// The home service's switches, one family in one source.
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "journal/journal.h"
#include "text/text.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/info.h"
#include "vexoos/home.h"

extern "C" int VEXOHomeDisable(void)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOHomeDisable", {})) {
			VERR(code);
			return -1;
		}
		// Only the switch changes; the volume recorded by VEXOUserHomeEnable stays on file.
		return VLIBCINFOSetKeyValue("userHomeEnable", "no") < 0 ? -1 : 0;
	});
}

extern "C" int VEXOUserHomeEnable(const char *szVolumePath, int flags)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOUserHomeEnable", {vexo::os::arg(szVolumePath),
									    std::to_string(flags)})) {
			VERR(code);
			return -1;
		}
		struct stat st;
		// stat comes last, so the file system is asked only about a path that is not null and has
		// passed plain_text. The path must be an existing directory, and flags other than 0 are
		// refused.
		VCHECK_PARAM(szVolumePath && flags == 0 && vexo::os::plain_text(szVolumePath) &&
				     ::stat(szVolumePath, &st) == 0 && S_ISDIR(st.st_mode),
			     -1);
		::mkdir("/var/lib/vexoos", 0755);
		// The volume is recorded before the switch is turned on, so a failure here returns with
		// userHomeEnable as it was.
		if (VLIBCFileSetKeyValue("/var/lib/vexoos/home", "volume", szVolumePath, "%s=\"%s\"\n") < 0)
			return -1;
		return VLIBCINFOSetKeyValue("userHomeEnable", "yes") < 0 ? -1 : 0;
	});
}

extern "C" int VEXOUpdateDomainUserHome(int on)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOUpdateDomainUserHome", {std::to_string(on)})) {
			VERR(code);
			return -1;
		}
		// This key and the enableluserhome of the LDAP setter differ by a single letter, so take
		// care when copying either one.
		return VLIBCINFOSetKeyValue("enableduserhome", on ? "yes" : "no") < 0 ? -1 : 0;
	});
}

extern "C" int VEXOUpdateLdapUserHome(int on)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOUpdateLdapUserHome", {std::to_string(on)})) {
			VERR(code);
			return -1;
		}
		return VLIBCINFOSetKeyValue("enableluserhome", on ? "yes" : "no") < 0 ? -1 : 0;
	});
}

extern "C" int VEXORecycleHomeShareStatusGet(void)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXORecycleHomeShareStatusGet", {})) {
			VERR(code);
			return -1;
		}
		char value[8] = "";
		// The buffer holds a value of up to 7 characters. A longer one ends in the too-small
		// error, which is answered as off, while other failures give -1.
		if (VLIBCFileGetKeyValue("/etc/vexoinfo.conf", "enable_homeshare_recyclebin", value, sizeof value, 0) < 0)
			return VLIBCErrGet() == VLIBC_ERR_BUF_TOO_SMALL ? 0 : -1; // longer than "yes"
		// The match is exact, so YES counts as off.
		return std::strcmp(value, "yes") == 0 ? 1 : 0;
	});
}
