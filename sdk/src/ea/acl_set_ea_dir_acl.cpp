/*
 * Gives a folder an ACL of one entry that allows everyone all permissions and passes on to the
 * files and folders made inside it.
 */
#include <memory>
#include <syslog.h>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexosdk/acl.h"
#include "vexosdk/ea.h"

extern "C" int VEXOACLSetEADirACL(const char *eaDirPath)
{
	return vexo::guard(-1, [&] {
		const char *szEADirPath = eaDirPath;
		VCHECK_ARG(((void *)0) != szEADirPath, -1);
		std::unique_ptr<VEXO_ACL, decltype(&VEXOACLFree)> acl(VEXOACLAlloc(1), &VEXOACLFree);
		if (!acl)
			return -1;
		*acl->first = VEXO_ACE{VEXO_ACE_EVERYONE, -1, VEXO_ACE_PERM_ALL,
				       VEXO_ACE_INHERIT_FILES | VEXO_ACE_INHERIT_DIRS, 1, 0, nullptr};
		if (VEXOACLSet(szEADirPath, -1, acl.get()) != 0) {
			// Missing ACL support still returns -1 but stays out of the log; VEXOEAMkdir ignores
			// the result.
			if (VLIBCErrGet() != VEXO_ACL_ERR_NOT_SUPPORTED)
				VLOG_ERR("Failed to set acl for [%s], errno = %X", szEADirPath, VLIBCErrGet());
			return -1;
		}
		return 0;
	});
}
