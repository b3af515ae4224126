/*
 * Reads the configured role as a number from 1 to 15.
 */
#include <cstdlib>

#include "vexo/guard.hpp"
#include "vexosdk/gluster.h"

extern "C" int VEXOGlusterRoleGet(void)
{
	return vexo::guard(-1, [&] {
		char value[32];
		int rc = VEXOGlusterConfGet("role", value, sizeof value);
		if (rc <= 0)
			return rc;
		long role = std::strtol(value, nullptr, 10);
		// "3" gives 3, while "16" and text without a number give 0.
		return role >= 1 && role <= 15 ? static_cast<int>(role) : 0;
	});
}
