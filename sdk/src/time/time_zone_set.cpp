#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "time/time_internal.h"
#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexosdk/datetime.h"

namespace {

constexpr char kClockTmp[] = "/etc/sysconfig/clock.tmp";
constexpr int kShortZoneMax = 79;
// The code of a failed copy of the zone file.
constexpr int kCopyFailed = 0x8000;

// A zone names a file below the zone folder: no "..", no leading "/", no control character.
bool zone_ok(const std::string &zone)
{
	if (zone.empty() || zone[0] == '/' || zone.find("..") != std::string::npos)
		return false;
	for (unsigned char ch : zone)
		if (ch < 0x20 || ch == 0x7f)
			return false;
	return true;
}

// Flushes, syncs and closes f, logging the first step that failed in func's name. True when all
// three held.
bool finish(FILE *f, const char *func)
{
	bool ok = true;
	if (std::fflush(f) != 0) {
		VLOG_FN_AT(LOG_ERR, func, __LINE__, "fflush failed");
		ok = false;
	} else if (::fsync(::fileno(f)) != 0) {
		VLOG_FN_AT(LOG_ERR, func, __LINE__, "fsync failed");
		ok = false;
	}
	if (std::fclose(f) != 0 && ok) {
		VLOG_FN_AT(LOG_ERR, func, __LINE__, "fclose failed");
		ok = false;
	}
	return ok;
}

// Copies the zone's file over the local time file. false, logged and recorded, when the zone has
// no regular file or the copy failed.
bool install_zone_file(const std::string &zone, const char *func)
{
	const std::string file = VEXO_ZONEINFO_DIR + zone;
	struct stat st;
	if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
		VLOG_FN_AT(LOG_ERR, func, __LINE__, "stat [%s] failed", file.c_str());
		VERR(VLIBC_ERR_BAD_PARAM);
		return false;
	}
	// The zone file replaces the local time file whole.
	std::string data;
	vexo::Rewrite rw;
	if (!vexo::read_file(file.c_str(), data) || !rw.begin(VEXO_LOCALTIME) || !rw.write(data) ||
	    !rw.commit(0, 0, 0644)) {
		VLOG_FN_AT(LOG_ERR, func, __LINE__, "call system[%s] failed", file.c_str());
		VERR(kCopyFailed);
		return false;
	}
	return true;
}

// The zone's short name from the zone list into the TZ file; a zone without one is logged.
void write_short_zone(const std::string &zone, const char *func)
{
	char shortZone[kShortZoneMax + 1] = "";
	if (VLIBCFileGetKeyValue(VEXO_ZONE_LIST, zone.c_str(), shortZone, sizeof shortZone, 0) > 0) {
		if (FILE *tz = std::fopen(VEXO_TZ_FILE, "we")) {
			std::fprintf(tz, "%s\n", shortZone);
			finish(tz, func);
		}
	} else {
		VLOG_TEXT(LOG_ERR, "%s (%d) Failed to get the short zone [%s] from [%s]", func, __LINE__, zone.c_str(),
			  VEXO_ZONE_LIST);
	}
}

// Writes the clock file through its temporary, with the daylight-saving flag of the zone now
// loaded. false, the temporary removed, when it could not be written or moved into place.
bool write_clock_file(const std::string &zone, const char *func)
{
	FILE *clock = std::fopen(kClockTmp, "we");
	if (!clock) {
		VLOG_FN_AT(LOG_ERR, func, __LINE__, "fopen SZF_CLOCK_TMP failed");
		return false;
	}
	std::fprintf(clock, daylight ? "ZONE=Timezone/%s\nUTC=true\nARC=false\n" : "ZONE=Timezone/%s\nUTC=false\nARC=false\n",
		     zone.c_str());
	if (!finish(clock, func)) {
		VERR(VLIBC_ERR_WRITE);
		::unlink(kClockTmp);
		return false;
	}
	if (::rename(kClockTmp, VEXO_CLOCK_FILE) != 0) {
		VERR(VLIBC_ERR_RENAME);
		::unlink(kClockTmp);
		return false;
	}
	return true;
}

} // namespace

extern "C" int VEXOZoneSet(const char *szZone)
{
	const char *const func = __func__;
	return vexo::guard(-1, [&] {
		vexo::sdk::time::SettingsLock lock(true);
		if (!lock.ok()) {
			VLOG_FN_AT(LOG_ERR, func, __LINE__, "lock file failed");
			return -1;
		}
		if (!szZone) {
			VLOG_FN_AT(LOG_ERR, func, __LINE__, "szZone input null");
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		std::string zone = szZone;
		if (!zone_ok(zone)) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		if (zone == "Kwajalein")
			zone = "Fiji";
		if (!install_zone_file(zone, func))
			return -1;
		if (VLIBCFileSetKeyValue("/etc/vexoinfo.conf", "timezone", zone.c_str(), "%s=\"%s\"\n") < 0)
			VLOG_FN_AT(LOG_ERR, func, __LINE__, "set key value failed for timezone [%s]", zone.c_str());
		write_short_zone(zone, func);

		// The local time file holds the new zone now: load it, so that the clock file's flag is
		// the daylight-saving flag of the zone it names.
		::tzset();
		if (!write_clock_file(zone, func))
			return -1;
		::tzset();
		// The kernel keeps minutes west of UTC, without a daylight-saving correction.
		struct timezone tz {};
		tz.tz_minuteswest = static_cast<int>(timezone / 60);
		tz.tz_dsttime = 0;
		::settimeofday(nullptr, &tz);
		return 1;
	});
}
