/*
 * Looks a key up and can copy its value out as a string; a bad argument gives 0, just like a
 * missing key.
 */
#include <cstring>

#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOShareDBCheckExists(VEXOSHAREDB *db, const char *key, int keyLength, char *value, int valueSize)
{
	return vexo::guard(0, [&] {
		if (!db || !key || keyLength <= 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return 0;
		}
		void *found = nullptr;
		int cb = 0;
		if (VLIBCBdbGet(db->pDb, key, keyLength, &found, &cb) != 0) {
			VLIBCBdbFree(found);
			return 0;
		}
		if (value && valueSize > 0) {
			// Keeps a byte for the NUL: 10 bytes into a valueSize of 8 copies 7, and the result is
			// still 1.
			const int n = cb < valueSize - 1 ? cb : valueSize - 1;
			std::memcpy(value, found, static_cast<std::size_t>(n));
			value[n] = '\0';
		}
		VLIBCBdbFree(found);
		return 1;
	});
}
