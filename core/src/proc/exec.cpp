#include "proc_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"

extern "C" int VLIBCExec(const char *szPath, const char *a1, const char *a2, const char *a3, const char *a4)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(NULL != szPath, -1);
		// The first NULL argument ends the list, as it would end VLIBCExecl's.
		char *argv[] = {const_cast<char *>(szPath), const_cast<char *>(a1), const_cast<char *>(a2),
				const_cast<char *>(a3), const_cast<char *>(a4), nullptr};
		bool failed = false;
		const int rc = vexo::proc::run(szPath, VLIBC_EXEC_FLAGS, argv, &failed);
		if (failed)
			VERR(VLIBC_ERR_EXEC);
		return rc;
	});
}
