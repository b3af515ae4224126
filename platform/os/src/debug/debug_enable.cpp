/*
 * Looks up one key of the appliance settings and hands back an option text only when its value is
 * exactly yes.
 */
#include "vexo/guard.hpp"
#include "vexocore/file.h"
#include "vexoos/debug_helper.hpp"

// A question that changes nothing: not journalled.
bool Protocol::DebugHelper::DebugEnable(std::string &text)
{
	return vexo::guard(false, [&] {
		char value[16] = "";
		if (VLIBCFileGetKeyValue("/etc/vexoinfo.conf", "img_backup_debug", value, sizeof value, 0) <= 0 ||
		    std::string(value) != "yes")
			return false;
		text = "--debug";
		return true;
	});
}
