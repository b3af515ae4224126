/*
 * Makes room for shares being restored, by working out how many more may be created and by
 * renaming an existing share out of the way. A rename first finds a free name through share_get,
 * then records an event with both names.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "share/share_int.hpp"
#include "vexo/guard.hpp"
#include "vexocore/file.h"
#include "vexocore/unicode.h"
#include "vexoos/share.h"
#include "vexosdk/log.h"

using namespace vexo::confbkp::share;

namespace {

// The first "<name>_<n>" (n 1 to 99) that names no share; "" when all are taken or a lookup
// fails.
std::string temp_name_get(const char *name)
{
	for (int n = 1; n <= 99; n++) {
		char candidate[524];
		std::snprintf(candidate, sizeof candidate, "%s_%d", name, n);
		Share found;
		const int rc = share_get(candidate, &found.p);
		if (rc == 0)
			return candidate;
		// A failed lookup ends the search, since it does not prove the name free.
		if (rc < 0) {
			CONFBKP_ERR("VEXOShareGet() failed!! szShare=[%s], vexoerr=[0x%04X]", candidate, VLIBCErrGet());
			return "";
		}
	}
	return "";
}

} // namespace

extern "C" int IMCIShareGetLimit(void)
{
	return vexo::guard(-1, [&] {
		List names(1024);
		const int count = vexo::across([&] { return VEXOShareEnum(&names.p, 0x301); });
		if (count < 0) {
			CONFBKP_ERR("[%X] Failed to VEXOShareEnum", VLIBCErrGet());
			VERR(0x9900);
			return -1;
		}
		char value[32] = "";
		if (VLIBCFileGetKeyValue("/etc.defaults/vexoinfo.conf", "maxshares", value, sizeof value, 0) < 0)
			return -1;
		// An empty maximum gives 0, which create_in_limit treats as used up. Otherwise a maximum
		// of 512 with 500 shares gives 12.
		if (!*value)
			return 0;
		return static_cast<int>(std::strtol(value, nullptr, 10)) - count;
	});
}

extern "C" int movShareToTempEx(const char *szName, char *szBuf, int size)
{
	VCHECK_ARG(szName != nullptr, -1);
	return vexo::guard(-1, [&] {
		const std::string to = temp_name_get(szName);
		if (to.empty())
			return -1;
		if (vexo::across([&] { return VEXOShareRename(szName, to.c_str()); }) != 0) {
			// The length is examined only after the rename has failed, to explain it. The suffix
			// counts: a name of 31 characters becomes 33 with "_1".
			if (VLIBCUnicodeUTF8StrCountChar(to.c_str()) > 32)
				event(VEXO_LOG_TYPE_BACKUP, kEvLongName, VEXO_LOG_LEVEL_ERROR, szName);
			CONFBKP_ERR("fail to rename share [%s=>%s] : " VERR_FMT, szName, to.c_str(), VERR_ARGS);
			return -1;
		}
		event(VEXO_LOG_TYPE_BACKUP, kEvMovedAside, VEXO_LOG_LEVEL_INFO, szName, to.c_str());
		if (szBuf && size > 0)
			std::snprintf(szBuf, static_cast<std::size_t>(size), "%s", to.c_str());
		return 0;
	});
}

extern "C" int movShareToTemp(const char *szName)
{
	// The null buffer tells movShareToTempEx not to hand back the new name.
	return movShareToTempEx(szName, nullptr, -1);
}
