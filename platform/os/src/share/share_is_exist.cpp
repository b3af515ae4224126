/*
 * Tells whether a share exists by looking it up and discarding the record.
 */
#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexoos/share.h"

extern "C" int VLIBShareIsExist(const char *szName, int *pExist)
{
	return vexo::guard(-1, [&] {
		VEXOOS_ENTER(-1, "VLIBShareIsExist", vexo::os::arg(szName));
		VCHECK_PARAM(szName && pExist, -1);
		VEXOSHARE *share = nullptr;
		const int rc = VEXOShareGet(szName, &share);
		VEXOShareFree(share);
		if (rc == 0) {
			*pExist = 1;
			return 0;
		}
		// Only the no-such-share code means absent; another failure returns -1 and leaves *pExist
		// unchanged.
		if (VLIBCErrGet() != VEXOOS_ERR_SHARE_NONE)
			return -1;
		*pExist = 0;
		return 0;
	});
}
