// The time zone re-applied from the release's zone files, and the NTP client moved from the old
// layout (an ntpdate crontab job, a local-clock server, an included pool file) to one preferred
// server line with restrict lines.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <syslog.h>
#include <unistd.h>

#include "migrations/steps.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexosdk/datetime.h"
#include "vexosdk/schedule.h"

namespace {

constexpr char kNtpConf[] = VEXO_NTP_CONF;
constexpr char kNtpPool[] = "/etc/ntp.conf.pool";
// The local clock's pseudo server address.
constexpr char kLocalClock[] = "127.127.1.0";
constexpr int kServerLine = 128;

} // namespace

int UpdateZoneInfo()
{
	return vexo::guard(-1, [] {
		char zone[256] = "";
		std::unique_ptr<char[]> longer;
		const char *name = zone;
		int needed = 0;
		if (VEXOZoneGet(zone, sizeof zone, &needed) != 0) {
			if (VLIBCErrGet() != VLIBC_ERR_BUF_TOO_SMALL || needed <= 0) {
				VLOG_ERR("get timezone failed");
				return -1;
			}
			longer = std::make_unique<char[]>(static_cast<size_t>(needed));
			if (VEXOZoneGet(longer.get(), needed, &needed) != 0) {
				VLOG_ERR("get timezone failed");
				return -1;
			}
			name = longer.get();
		}
		VLOG_TEXT(LOG_WARNING, "update zoneinfo: %s", name);
		// The zone set takes the clock file's flag from the new zone; the old flag is read as
		// before, a failed read counting as none.
		int dst = 0;
		if (VEXOZoneIsDayLightSaving(&dst) != 0)
			dst = 0;
		if (VEXOZoneSet(name) < 0) {
			VLOG_ERR("set timezone failed");
			return -1;
		}
		return 0;
	});
}

int UpdateNTPServerDefault()
{
	return vexo::guard(-1, [] {
		VEXONTPCONF conf{};
		if (VEXONTPGet(&conf) < 0) {
			VLOG_ERR("failed to get ntp setting");
			return -1;
		}
		if (conf.clientEnabled &&
		    (conf.szServer[0] == '\0' || std::strncmp(conf.szServer, kLocalClock, sizeof kLocalClock - 1) == 0))
			std::snprintf(conf.szServer, sizeof conf.szServer, "%s", VEXO_NTP_POOL_HOST);
		if (VEXONTPSet(&conf) < 0) {
			VLOG_ERR("failed to set ntp conf");
			return -1;
		}
		return 0;
	});
}

int UpdateNTPRestrict()
{
	return vexo::guard(0, [] {
		static const char *const kLines[][2] = {
			{"disable monitor", "disable monitor"},
			{"restrict default noquery notrust nomodify", "restrict default kod nomodify notrap nopeer noquery"},
			{"restrict -6 default noquery notrust nomodify", "restrict -6 default kod nomodify notrap nopeer noquery"},
		};
		for (auto &line : kLines) {
			if (UPDTFileLineSet(kNtpConf, line[0], line[1]) != 0) {
				VLOG_ERR("failed to update %s [%m]" VERR_FMT, kNtpConf, VERR_ARGS);
				break;
			}
		}
		// A restrict line left out is not worth a failed upgrade step.
		return 0;
	});
}

int UpdateNTPConf()
{
	return vexo::guard(-1, [] {
		if (VEXOCrontabLineUpdate("/usr/sbin/ntpdate", nullptr, 0) != 0)
			VLOG_ERR("Failed to remove ntpdate in /etc/crontab." VERR_FMT, VERR_ARGS);
		if (::access(kNtpConf, F_OK) != 0)
			return 0;

		for (const char *key : {"logfile", "fudge", "driftfile"})
			if (VEXONTPConfLineUpdate(key, nullptr) != 0)
				VLOG_ERR("Failed to remove %s in /etc/ntp.conf." VERR_FMT, key, VERR_ARGS);

		// The preferred server line, else the first server line made the preferred one, else
		// the local clock.
		char line[kServerLine] = "";
		const int found = VLIBCFileGetLine(kNtpConf, "prefer", line, sizeof line, 0);
		if (found < 0)
			VLOG_ERR("Failed to get prefer line in /etc/ntp.conf." VERR_FMT, VERR_ARGS);
		std::string prefer = line;
		if (found <= 0) {
			char server[kServerLine] = "";
			const int got = VLIBCFileGetLine(kNtpConf, "server", server, sizeof server, 0);
			if (got < 0)
				VLOG_ERR("Failed to get server line in /etc/ntp.conf." VERR_FMT, VERR_ARGS);
			prefer = got > 0 ? std::string(server) + " prefer" : std::string("server ") + kLocalClock + " prefer";
		}

		for (;;) {
			const int removed = VLIBCFileSetLine(kNtpConf, "server", nullptr, 0);
			if (removed < 0)
				VLOG_ERR("Failed to remove server line in /etc/ntp.conf." VERR_FMT, VERR_ARGS);
			if (removed != 1)
				break;
		}
		if (VEXONTPConfLineUpdate("prefer", prefer.c_str()) != 0)
			VLOG_ERR("Failed to insert prefer server in /etc/ntp.conf." VERR_FMT, VERR_ARGS);

		if (VEXONTPConfLineUpdate("includefile /etc/ntp.conf.pool", nullptr) == 0)
			::unlink(kNtpPool);
		else
			VLOG_ERR("Failed to remove includefile /etc/ntp.conf.pool");
		return 0;
	});
}
