/*
 * Reads one record per call through the handle's cursor and unpacks it into *share.
 */
#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOShareDBCursorGet(VEXOSHAREDB *db, VEXOSHARE **share)
{
	return vexo::guard(-1, [&] {
		if (!db || !share) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		if (!db->walking) {
			if (VLIBCBdbCursorSetType(db->pDb, 2) != 0)
				return -1;
			// Set after the cursor type was accepted, so a failed start is tried again by the next
			// call.
			db->walking = true;
		}
		if (VLIBCBdbCursorGet(db->pDb, 1, &db->pKey, &db->cbKey, &db->pValue, &db->cbValue) != 0)
			return -1;
		return vexo::share::unpack(static_cast<const char *>(db->pValue), static_cast<std::size_t>(db->cbValue),
					   share);
	});
}
