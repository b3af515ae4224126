/*
 * Deletes a share's record under the key that upper_key makes from its name.
 */
#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOShareDBDelete(VEXOSHAREDB *db, const char *name)
{
	return vexo::guard(-1, [&] {
		if (!db || !name) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		std::string key = vexo::share::upper_key(name);
		if (key.empty())
			return -1;
		// The key length includes the NUL: "WEB" is passed as 4 bytes.
		return VLIBCBdbDelete(db->pDb, key.c_str(), static_cast<int>(key.size() + 1)) == 0 ? 0 : -1;
	});
}
