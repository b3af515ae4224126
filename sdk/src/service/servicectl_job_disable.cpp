/*
 * Puts an upstart job in manual mode through an override file holding "manual", so that upstart no
 * longer starts it on its events.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicectlJobDisable(const char *szJob)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szJob, -1);
		const std::string path = vexo::svc::override_path(szJob);
		struct stat st;
		// lstat sees a dangling link too, so that also counts as existing and is not replaced.
		if (::lstat(path.c_str(), &st) == 0)
			return 0; // already in manual mode: whatever it holds stays
		vexo::Rewrite rw;
		if (!rw.begin(path.c_str()) || !rw.write("manual\n") || !rw.commit(::geteuid(), ::getegid(), 0644)) {
			VERR(rw.error());
			return -1;
		}
		return 0;
	});
}
