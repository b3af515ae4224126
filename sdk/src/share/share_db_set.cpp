#include <cstdlib>

#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOShareDBSet(VEXOSHAREDB *db, const char *oldName, const VEXOSHARE *share)
{
	return vexo::guard(-1, [&] {
		if (!db || !share || !share->name) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		std::string key = vexo::share::upper_key(share->name);
		if (key.empty())
			return -1;
		const int cbKey = static_cast<int>(key.size() + 1);
		if (oldName) {
			std::string oldKey = vexo::share::upper_key(oldName);
			if (!oldKey.empty())
				VLIBCBdbDelete(db->pDb, oldKey.c_str(), static_cast<int>(oldKey.size() + 1));
		} else if (VEXOShareDBCheckExists(db, key.c_str(), cbKey, nullptr, 0) == 1) {
			VERR(0x1300);
			return -1;
		}
		VEXOSHARE *fresh = VEXOShareAlloc(share);
		if (!fresh)
			return -1;
		char *value = VEXOShareDBPack(fresh);
		int ret = -1;
		if (value)
			ret = VLIBCBdbSet(db->pDb, key.c_str(), cbKey, value, static_cast<int>(fresh->size)) == 0 ? 0 : -1;
		std::free(value);
		VEXOShareFree(fresh);
		return ret;
	});
}
