/*
 * Reports a job as disabled when its override file exists, whatever it holds; a null job also
 * gives 0.
 */
#include <sys/stat.h>

#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicectlIsJobEnabled(const char *szJob)
{
	return vexo::guard(0, [&] {
		VCHECK_ARG(nullptr != szJob, 0);
		struct stat st;
		// lstat also counts a dangling link as present.
		return ::lstat(vexo::svc::override_path(szJob).c_str(), &st) == 0 ? 0 : 1;
	});
}
