/*
 * Looks up one share: the name is upper-cased into the key, the stored value fetched and unpacked
 * into *share, which must hold null or a heap record on entry.
 */
#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOShareDBGet(VEXOSHAREDB *db, const char *name, VEXOSHARE **share)
{
	return vexo::guard(-1, [&] {
		if (!db || !name || !share) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		std::string key = vexo::share::upper_key(name);
		if (key.empty())
			return -1;
		void *value = nullptr;
		int cb = 0;
		// The key's NUL counts in its size: "photo" is looked up as "PHOTO" with 6 bytes.
		if (VLIBCBdbGet(db->pDb, key.c_str(), static_cast<int>(key.size() + 1), &value, &cb) != 0) {
			VLIBCBdbFree(value);
			if (VLIBCErrGet() == VLIBC_ERR_NOT_FOUND)
				VERR(0x1400);
			return -1;
		}
		int ret = vexo::share::unpack(static_cast<const char *>(value), static_cast<std::size_t>(cb), share);
		VLIBCBdbFree(value);
		return ret;
	});
}
