/*
 * Passes the records of the shadow index through VEXOUserInsertShadow again. The names are
 * gathered first and the records rewritten in a second pass, so the cursor does not walk an index
 * while it is being changed. A failure stops the second pass, and records already rewritten stay
 * so.
 */
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/szlist.h"
#include "vexosdk/user.h"

extern "C" int VEXOUserDbClearPassword(VLIBBDB *pdbShadow)
{
	VCHECK_ARG(NULL != pdbShadow, -1);
	return vexo::guard(-1, [&] {
		VLIBSZLIST *keys = VLIBCSzListAlloc(1024);
		if (!keys) {
			VLOG_ERR("VLIBCSzListAlloc failed " VERR_FMT, VERR_ARGS);
			return -1;
		}
		std::unique_ptr<VLIBSZLIST, void (*)(VLIBSZLIST *)> owned(keys, VLIBCSzListFree);
		if (VLIBCBdbCursorSetType(pdbShadow, 2) < 0) {
			VLOG_ERR("VLIBCBdbCursorSetType failed " VERR_FMT, VERR_ARGS);
			return -1;
		}
		void *key = nullptr, *val = nullptr;
		int cbKey = 0, cbVal = 0;
		int result = 0;
		while (VLIBCBdbCursorGet(pdbShadow, 1, &key, &cbKey, &val, &cbVal) == 0) {
			// The stored length bounds the key, so one without a terminator is not read past its
			// end.
			const std::string name(static_cast<char *>(key), strnlen(static_cast<char *>(key), cbKey));
			if (VLIBCSzListPush(&keys, name.c_str()) < 0) {
				VLOG_ERR("VLIBCSzListPush(%s) failed " VERR_FMT, name.c_str(), VERR_ARGS);
				result = -1;
				break;
			}
		}
		// The loop ends the same way after the last record and on an error; only the no-record
		// code means that the walk was complete.
		if (result == 0 && VLIBCErrGet() != VLIBC_ERR_DB_NO_RECORD) {
			VERR(0x9900);
			result = -1;
		}
		// A push takes the list's address and may move it, so the owner lets go of the old pointer
		// without freeing it and takes the current one.
		owned.release();
		owned.reset(keys);
		for (int i = 0; result == 0 && i < keys->nItem; i++) {
			const char *name = VLIBCSzListGet(keys, i);
			const int cbName = static_cast<int>(std::strlen(name)) + 1;
			if (VLIBCBdbGet(pdbShadow, name, cbName, &val, &cbVal) < 0) {
				VLOG_ERR("VLIBCBdbGet(%s) failed " VERR_FMT, name, VERR_ARGS);
				result = -1;
			} else if (VEXOUserInsertShadow(pdbShadow, name, cbName, static_cast<char *>(val), cbVal) < 0) {
				VLOG_ERR("VEXOUserInsertShadow for %s failed " VERR_FMT, name, VERR_ARGS);
				result = -1;
			}
		}
		VLIBCBdbFree(key);
		VLIBCBdbFree(val);
		return result;
	});
}
