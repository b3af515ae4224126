/*
 * Adds the configurations of the selected folders to one list, system before local, and returns
 * the total. A folder that cannot be read contributes nothing and does not stop the other.
 */
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/service_port.h"

extern "C" int VEXOServiceConfEnum(VEXO_SERVICE_CONF **ppList, int location)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(ppList && (location & (VEXO_SERVICE_CONF_LOC_SYSTEM | VEXO_SERVICE_CONF_LOC_LOCAL)), -1);
		int total = 0;
		const struct {
			int bit;
			const char *dir;
		} dirs[] = {{VEXO_SERVICE_CONF_LOC_SYSTEM, VEXO_SERVICE_CONF_DIR},
			    {VEXO_SERVICE_CONF_LOC_LOCAL, VEXO_SERVICE_CONF_LOCAL_DIR}};
		for (auto &d : dirs) {
			if (!(location & d.bit))
				continue;
			const int n = VEXOServiceConfDirEnum(ppList, d.dir);
			if (n > 0)
				total += n;
		}
		return total;
	});
}
