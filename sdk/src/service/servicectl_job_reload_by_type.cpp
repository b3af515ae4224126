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
		return vexo::svc::by_type(szJob, kind, VLIBServicectlReload, VEXO_SRC_FILE, __LINE__, [&] {
			// These daemons re-read their settings on a signal; their upstart reload would restart them.
			if (std::strcmp(szJob, "httpd-user") == 0)
				return VLIBCProcSignalByPidFile("/run/httpd/httpd-user.pid", SIGUSR1);
			if (std::strcmp(szJob, "php-fpm") == 0)
				return VLIBCProcSignalByPidFile("/run/php-fpm/php-fpm.pid", SIGUSR2);
			return VLIBServicectlJobReload(szJob);
		});
	});
}
