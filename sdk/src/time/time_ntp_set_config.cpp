/*
 * Stores the NTP settings in three places, in this order: the server names in the settings file, a
 * newly built ntp.conf, and the run keys of both services. It starts and stops nothing itself;
 * VEXONTPSet does that around this call. When ntp.conf cannot be written, the names are already
 * stored but the run keys stay as they were.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "time/time_internal.h"
#include "vexo/guard.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexosdk/datetime.h"
#include "vexosdk/service.h"

namespace {

// The server line is at most this long.
constexpr size_t kServerLineMax = 127;
constexpr int kRunEnabled = 1;
constexpr int kRunDisabled = 2;

} // namespace

extern "C" int VEXONTPConfigSet(const VEXONTPCONF *pConf)
{
	return vexo::guard(-1, [&] {
		// A null config means all off: both services disabled and both names empty.
		VEXONTPCONF off{};
		const VEXONTPCONF &c = pConf ? *pConf : off;
		// strnlen stops at the end of the array, so a name that fills it without a terminator is
		// still read within bounds.
		const std::string server(c.szServer, ::strnlen(c.szServer, sizeof c.szServer));
		const std::string backup(c.szServerBackup, ::strnlen(c.szServerBackup, sizeof c.szServerBackup));
		// A server name goes into ntp.conf and the settings file as it is: only names.
		if (!vexo::sdk::time::server_ok(server.c_str()) || !vexo::sdk::time::server_ok(backup.c_str())) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		vexo::sdk::time::SettingsLock lock(true);
		// -4 tells a lock that was not taken apart from the other failures here, which give -1.
		if (!lock.ok())
			return -4;

		const char *info = "/etc/vexoinfo.conf";
		VLIBCFileSetKeyValue(info, "ntpdate_server", server.c_str(), "%s=\"%s\"\n");
		VLIBCFileSetKeyValue(info, "ntpdate_server_backup", backup.c_str(), "%s=\"%s\"\n");

		char first[kServerLineMax + 1];
		if (!c.clientEnabled)
			std::snprintf(first, sizeof first, "server %s", "127.127.1.0");
		else if (server.compare(0, VEXO_NTP_POOL_HOST_LEN, VEXO_NTP_POOL_HOST) == 0)
			std::snprintf(first, sizeof first, "includefile %s", VEXO_NTP_POOL_INCLUDE);
		else
			std::snprintf(first, sizeof first, "server %s minpoll 6 maxpoll 10 iburst prefer", server.c_str());
		vexo::Rewrite rw;
		// The chain stops at the first failed step, so commit is reached only when every line was
		// written.
		const bool ok = rw.begin(VEXO_NTP_CONF) && rw.print("%s\n", first) &&
				rw.print("includefile %s\n", c.serverEnabled ? "/usr/share/ntp/ntp-restrict-serveron.conf"
									      : "/usr/share/ntp/ntp-restrict-serveroff.conf") &&
				rw.print("includefile %s\n", "/usr/share/ntp/ntp-common.conf") &&
				rw.print("includefile %s\n", "/etc/ntp.conf.user") && rw.commit(0, 0, 0644);
		if (!ok) {
			VERR(rw.error());
			VLOG_ERR("Failed to fopen %s, errno=%m", VEXO_NTP_CONF);
			return -1;
		}
		VLIBServicecfgRunKeySet(VEXO_NTP_CLIENT_SERVICE, c.clientEnabled ? kRunEnabled : kRunDisabled);
		VLIBServicecfgRunKeySet(VEXO_NTP_SERVER_SERVICE, c.serverEnabled ? kRunEnabled : kRunDisabled);
		return 0;
	});
}
