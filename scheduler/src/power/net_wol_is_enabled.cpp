/*
 * Tells whether Wake-on-LAN is on for an interface. The model must support it, and the interface's
 * own setting must be present and not "d".
 */
#include <cstring>
#include <string>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexoscheduler/power.h"

extern "C" int VEXONetWOLIsEnabled(const char *szIfName)
{
	VCHECK_PARAM(NULL != szIfName, 0);
	return vexo::guard(0, [&] {
		if (VLIBCFileCheckKeyValue("/etc.defaults/vexoinfo.conf", "support_wol", "yes", 0) != 1)
			return 0;
		// For "eth0" the key is "eth0_wol_options".
		const std::string key = std::string(szIfName) + "_wol_options";
		char value[256];
		// "d": Wake-on-LAN disabled.
		return VLIBCFileGetKeyValue("/etc/vexoinfo.conf", key.c_str(), value, sizeof value, 0) > 0 &&
				       std::strcmp(value, "d") != 0
			       ? 1
			       : 0;
	});
}
