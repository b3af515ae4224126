#include <csignal>
#include <cstring>

#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"

extern "C" int VLIBServicectlJobReloadByType(const char *szJob, int kind)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szJob, -1);
		if (kind == VEXO_INIT_JOB_SYSV)
			return VLIBServicectlReload(szJob);
		if (kind != VEXO_INIT_JOB_UPSTART) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		// These daemons re-read their settings on a signal; their upstart reload would restart them.
		if (std::strcmp(szJob, "httpd-user") == 0)
			return VLIBCProcSignalByPidFile("/run/httpd/httpd-user.pid", SIGUSR1);
		if (std::strcmp(szJob, "php-fpm") == 0)
			return VLIBCProcSignalByPidFile("/run/php-fpm/php-fpm.pid", SIGUSR2);
		return VLIBServicectlJobReload(szJob);
	});
}
