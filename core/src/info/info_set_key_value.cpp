/*
 * Stores a key in the settings file as key="value" while holding the exclusive vexoinfo lock.
 */
#include "info_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexocore/info.h"
#include "vexocore/lock.h"

extern "C" int VLIBCINFOSetKeyValue(const char *szKey, const char *szValue)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(NULL != szKey && NULL != szValue, -1);
		if (VLIBCFileLock(VLIBC_LOCK_VEXOINFO | VLIBC_LOCK_EX_NB, 5) != 0)
			return -1;
		const int rc = VLIBCFileSetKeyValue(vexo::info::kSettingsFile, szKey, szValue, "%s=\"%s\"\n");
		if (VLIBCFileUnlock(VLIBC_LOCK_VEXOINFO) != 0)
			return -1;
		// Success is exactly 1 from the file call; any other result, 0 included, becomes -1.
		return rc == 1 ? 0 : -1;
	});
}
