#include <cstdarg>
#include <new>
#include <vector>

#include "proc_internal.h"
#include "vexocore/diag.h"
#include "vexocore/proc.h"

extern "C" int VLIBCExecl(const char *szPath, int flags, const char *szArg, ...)
{
	VCHECK_ARG(NULL != szPath, -1);
	// The vector is built before the fork: the child only execs.
	std::vector<char *> argv;
	va_list ap;
	va_start(ap, szArg);
	try {
		argv.push_back(const_cast<char *>(szPath));
		for (const char *arg = szArg; arg; arg = va_arg(ap, const char *))
			argv.push_back(const_cast<char *>(arg));
		argv.push_back(nullptr);
	} catch (const std::bad_alloc &) {
		va_end(ap);
		VERR(VLIBC_ERR_NO_MEMORY);
		return -1;
	}
	va_end(ap);

	bool failed = false;
	const int rc = vexo::proc::run(szPath, flags, argv.data(), &failed);
	if (failed)
		VERR(VLIBC_ERR_EXEC);
	return rc;
}
