/*
 * Removes one key from the settings file under the exclusive vexoinfo lock, tried for about five
 * seconds; a failed unlock gives -1 even when the key was removed.
 */
#include "info_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexocore/info.h"
#include "vexocore/lock.h"

extern "C" int VLIBCINFORemoveKey(const char *szKey)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(NULL != szKey, -1);
		if (VLIBCFileLock(VLIBC_LOCK_VEXOINFO | VLIBC_LOCK_EX_NB, 5) != 0) {
			VERR(VLIBC_ERR_LOCK);
			return -1;
		}
		const int rc = VLIBCFileRemoveKey(vexo::info::kSettingsFile, szKey);
		if (VLIBCFileUnlock(VLIBC_LOCK_VEXOINFO) != 0) {
			VERR(VLIBC_ERR_UNLOCK);
			return -1;
		}
		return rc;
	});
}
