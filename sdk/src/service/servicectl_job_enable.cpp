/*
 * Removes a job's override file so that upstart can start it on its events again; having none is
 * success.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicectlJobEnable(const char *szJob)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szJob, -1);
		const std::string path = vexo::svc::override_path(szJob);
		struct stat st;
		// lstat judges the entry itself, so a symbolic link is left in place.
		if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) != 0) {
			VERR(VEXO_INIT_ERR_OVERRIDE);
			return -1;
		}
		return 0;
	});
}
