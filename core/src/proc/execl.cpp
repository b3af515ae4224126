/*
 * Collects a NULL-ended argument list into an array and runs it, returning the exit status, or 0
 * for a detached worker.
 */
#include <cstdarg>
#include <vector>

#include "proc_internal.h"
#include "vexo/guard.hpp"
#include "vexo/va_list.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"

extern "C" int VLIBCExecl(const char *szPath, int flags, const char *szArg, ...)
{
	VCHECK_ARG(NULL != szPath, -1);
	vexo::VaList args;
	// va_start has to be in the variadic function itself; the lambda has no variable arguments.
	va_start(args.ap, szArg);
	return vexo::guard(-1, [&] {
		// The vector is built before the fork: the child only execs.
		std::vector<char *> argv;
		// The path doubles as argv[0], so szArg is the first real argument.
		argv.push_back(const_cast<char *>(szPath));
		for (const char *arg = szArg; arg; arg = va_arg(args.ap, const char *))
			argv.push_back(const_cast<char *>(arg));
		argv.push_back(nullptr);
		va_end(args.ap);
		args.ended = true;

		bool failed = false;
		const int rc = vexo::proc::run(szPath, flags, argv.data(), &failed);
		if (failed)
			VERR(VLIBC_ERR_EXEC);
		return rc;
	});
}
