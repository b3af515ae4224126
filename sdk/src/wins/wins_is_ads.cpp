/*
 * Returns 1 when "security" in smb.conf's [global] is exactly "ads"; a failed read gives 0.
 */
#include <cstring>

#include "vexo/guard.hpp"
#include "vexocore/file.h"
#include "wins_internal.h"

extern "C" int VEXOWinIsAds(void)
{
	return vexo::guard(0, [&] {
		char v[16] = "";
		return VLIBCFileGetSectionValue(vexo::wins::kSmbConf, "global", "security", v, sizeof v) == 0 &&
				       std::strcmp(v, "ads") == 0
			       ? 1
			       : 0;
	});
}
