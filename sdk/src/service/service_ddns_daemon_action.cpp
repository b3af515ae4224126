/*
 * Stops, restarts or reloads the DDNS daemon. A stop or reload first scans /proc and returns 0
 * when the daemon is not running, while a restart goes ahead either way. Reload sends SIGHUP
 * through pid files; the other actions run the rc script.
 */
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"

namespace {

constexpr char kDaemon[] = "/usr/vexo/sbin/ddnsd";
constexpr char kScript[] = "/usr/vexo/etc/rc.d/S09DDNS.sh";

// Whether a process runs the daemon: one whose program (the first word of its command line) is
// the daemon's path.
bool daemon_runs()
{
	vexo::UniqueDir proc(::opendir("/proc"));
	if (!proc)
		return false;
	while (const dirent *e = ::readdir(proc.get())) {
		// Process directories are named by pid, which has no leading zero, so other names are
		// skipped.
		if (e->d_name[0] < '1' || e->d_name[0] > '9')
			continue;
		const std::string path = std::string("/proc/") + e->d_name + "/cmdline";
		vexo::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
		// A process may end between the listing and this open, so a failure just moves on to the
		// next one.
		if (!fd)
			continue;
		char arg0[sizeof kDaemon + 1] = {};
		const ssize_t n = ::read(fd.get(), arg0, sizeof arg0);
		// Arguments in cmdline end with a NUL, and sizeof kDaemon counts its own, so the whole
		// first word must match: "/usr/vexo/sbin/ddnsd2" differs at the last byte compared.
		if (n >= static_cast<ssize_t>(sizeof kDaemon) && std::memcmp(arg0, kDaemon, sizeof kDaemon) == 0)
			return true;
	}
	return false;
}

} // namespace

extern "C" int VEXOServiceDDNSDaemonAction(int action)
{
	const char *const func = __func__;
	return vexo::guard(-1, [&] {
		if (action < VEXO_DDNS_ACTION_STOP || action > VEXO_DDNS_ACTION_RELOAD)
			return 1;
		if ((action == VEXO_DDNS_ACTION_STOP || action == VEXO_DDNS_ACTION_RELOAD) && !daemon_runs())
			return 0;
		int r;
		if (action == VEXO_DDNS_ACTION_RELOAD) {
			if (VLIBCProcSignalByPidFile("/var/run/heartbeatd.pid", SIGHUP) != 0)
				VLOG(LOG_ERR, "failed to hup %s", "/var/run/heartbeatd.pid");
			// This signal alone decides the result; a failed one to heartbeatd is only logged.
			r = VLIBCProcSignalByPidFile("/var/run/ddnsd.pid", SIGHUP);
		} else {
			r = vexo::across([&] {
				return VLIBCExec(kScript, action == VEXO_DDNS_ACTION_STOP ? "stop" : "restart", nullptr, nullptr, nullptr);
			});
		}
		if (r != 0) {
			VLOG_FN_BARE_AS(LOG_ERR, func, " : Failed to do action %d on DDNS daemon, return value=%d", action, r);
			return -1;
		}
		return 1;
	});
}
