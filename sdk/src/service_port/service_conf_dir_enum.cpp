/*
 * Tries each entry of a folder in sorted order and returns how many loaded, skipping failures.
 * Each success goes on the front, so the list ends in reverse order.
 */
#include <string>
#include <vector>

#include "service_conf_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOServiceConfDirEnum(VEXO_SERVICE_CONF **ppList, const char *szDir)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(ppList && szDir, -1);
		std::vector<std::string> names;
		if (!vexo::service::sorted_entries(szDir, names))
			return -1;
		int nRead = 0;
		for (const std::string &name : names)
			if (VEXOServiceConfGet((std::string(szDir) + "/" + name).c_str(), ppList) == 0)
				nRead++;
		return nRead;
	});
}
