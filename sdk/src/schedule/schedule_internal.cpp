/*
 * Checks schedule records, turns them into crontab lines and keeps those lines in the table. A job
 * is found again by its command, which serves as the search key. VEXOCrontabLineUpdate drives the
 * file side in order: command_ok, line_update, set_mode and, if asked, hup_crond. remove_job
 * enters through that same function with no line to write.
 */
#include "schedule/schedule_internal.h"

#include <csignal>
#include <cstring>
#include <sys/stat.h>

#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/proc.h"

namespace vexo::sdk::schedule {

namespace {

// The room a job line is built in.
constexpr size_t kLineMax = 1024;

bool in_hours(int v)
{
	return v >= 0 && v <= 23;
}

} // namespace

// The command is both search key and end of a table line: a line break in it would start a second
// line, and an empty one would identify no job.
bool command_ok(const char *command)
{
	if (command && *command && !std::strpbrk(command, "\r\n"))
		return true;
	VERR(VLIBC_ERR_BAD_PARAM);
	return false;
}

// Accepts a record that job_line can turn into one table line of fewer than kLineMax bytes. func
// and line give the caller's position for the log.
bool check(const VEXOSCHEDULE *rec, const char *func, int line)
{
	if (!rec) {
		VERR(VLIBC_ERR_BAD_PARAM);
		VLOG_FN_AT(LOG_ERR, func, line, "PVEXOSCHEDULE is NULL");
		return false;
	}
	const VEXOSCHEDULE &s = *rec;
	// The array may be filled without a NUL; strnlen then returns its full size, which the test
	// below refuses.
	const size_t len = ::strnlen(s.command, sizeof s.command);
	// The order matters: && stops at the first failure, so command_ok gets a terminated string. At
	// least one of the seven weekday bits must be set.
	const bool ok = (s.wday & 0x7F) && in_hours(s.hour) && in_hours(s.lastHour) && s.lastHour >= s.hour &&
			in_hours(s.interval) && s.minute >= 0 && s.minute <= 59 && len < sizeof s.command &&
			command_ok(s.command) && job_line(s).size() < kLineMax;
	if (!ok) {
		VERR(VLIBC_ERR_BAD_PARAM);
		VLOG_FN_AT(LOG_ERR, func, line, "time or command error %d,%d,%d,%d,%s", s.hour, s.minute, s.interval,
			   s.lastHour, len < sizeof s.command ? s.command : "");
	}
	return ok;
}

// Minute 30, hours 8 to 20, interval 4, wday 0x22 (bits 1 and 5) and command "run" give, with tabs
// between the fields, "30 8-20/4 * * 1,5 root run".
std::string job_line(const VEXOSCHEDULE &s)
{
	char hours[40];
	// A single run needs just the hour; a step of 0 would not be a valid crontab range.
	if (s.interval == 0 || s.hour == s.lastHour)
		std::snprintf(hours, sizeof hours, "%d", s.hour);
	else
		std::snprintf(hours, sizeof hours, "%d-%d/%d", s.hour, s.lastHour, s.interval);
	std::string days;
	if (s.wday == VEXO_SCHEDULE_EVERY_DAY)
		days = "*";
	// The loop is skipped when days is already "*". Bit 0 is Sunday, and bits above 6 are ignored.
	for (int d = 0; d < 7 && days != "*"; d++)
		if (s.wday & (1 << d)) {
			if (!days.empty())
				days += ",";
			days += static_cast<char>('0' + d);
		}
	std::string out = std::to_string(s.minute) + "\t" + hours + "\t*\t*\t" + days + "\troot\t";
	out.append(s.command, ::strnlen(s.command, sizeof s.command));
	return out;
}

// The null line passed on asks for removal; func names the caller in the log.
int remove_job(const char *command, int hup, const char *func)
{
	if (!command) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	if (VEXOCrontabLineUpdate(command, nullptr, hup) != 0) {
		VLOG_FN_AS(LOG_ERR, func, "fail to remove schedule to /etc/crontab");
		return -1;
	}
	return 0;
}

// Runs after the table has been changed, so a failure here leaves the new contents in place.
bool set_mode(const char *func, int line)
{
	if (::chmod(VEXO_CRONTAB, 0644) == 0)
		return true;
	VERR(VLIBC_ERR_PERMISSION);
	VLOG_TEXT(LOG_ERR, "%s (%d) Failed to set the mode of crontab (0x%x)", func, line, VLIBCErrGet());
	return false;
}

// A missing pid file counts as success, as there is no recorded daemon to signal.
bool hup_crond()
{
	struct stat st;
	if (::stat(VEXO_CROND_PID_FILE, &st) != 0 || !S_ISREG(st.st_mode))
		return true;
	return VLIBCProcSignalByPidFile(VEXO_CROND_PID_FILE, SIGHUP) == 0;
}

// Room for the line looked up before a replacement.
constexpr int kFoundLineMax = 128;

// With a line, replaces the one matching key or adds it when none matches; with a null line,
// removes the match. name is used just for the log.
bool line_update(const char *file, const char *name, const char *key, const char *line, const char *func)
{
	if (line) {
		char found[kFoundLineMax];
		const int rc = VLIBCFileGetLine(file, key, found, sizeof found, 0);
		if (rc < 0) {
			VLOG_TEXT(LOG_ERR, "%s (%d) Failed to get line in %s (0x%x)", func, __LINE__, name, VLIBCErrGet());
			return false;
		}
		if (rc > 0) {
			// The key was found a moment ago, so a result of 0 is a failure here, whereas the
			// removal below lets 0 pass.
			if (VLIBCFileSetLine(file, key, line, 0) < 1) {
				VLOG_TEXT(LOG_ERR, "%s (%d) Failed to set line in %s (0x%x)", func, __LINE__, name, VLIBCErrGet());
				return false;
			}
		} else if (VLIBCFileAddLine(file, nullptr, line, VLIBC_FILE_ADD_AFTER) < 1) {
			VLOG_TEXT(LOG_ERR, "%s (%d) Failed to add line in %s (0x%x)", func, __LINE__, name, VLIBCErrGet());
			return false;
		}
	} else if (VLIBCFileSetLine(file, key, nullptr, 0) < 0) {
		VLOG_TEXT(LOG_ERR, "%s (%d) Failed to remove line in %s (0x%x)", func, __LINE__, name, VLIBCErrGet());
		return false;
	}
	return true;
}

} // namespace vexo::sdk::schedule
