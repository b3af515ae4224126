// What the crontab job functions share: the record check, the job line, the crontab's mode
// and the signal to the cron daemon.
#pragma once

#include <string>

#include "vexosdk/schedule.h"

namespace vexo::sdk::schedule {

// Whether the record may be written: a weekday among the seven, hour, last hour (not below the
// hour) and interval 0-23, minute 0-59, and a command that is one non-empty line short enough
// for the job line. Otherwise 0x0D00 and the "time or command error" line in func's name at
// line.
// A NULL record gives 0x0D00 and the "PVEXOSCHEDULE is NULL" line.
bool check(const VEXOSCHEDULE *s, const char *func, int line);

// Removes the job line of command, in func's name, signalling the cron daemon with hup 1.
int remove_job(const char *command, int hup, const char *func);

// Whether a command text can name a job line: not empty (it would match every line) and on one
// line. Otherwise 0x0D00.
bool command_ok(const char *command);

// The job line of the record: minute, hours, "*", "*", weekdays, "root" and the command,
// separated by tabs.
std::string job_line(const VEXOSCHEDULE &s);

// Replaces the first line of file that holds key by line, appends line at the end when no line
// holds it, or drops that line when line is NULL. A failure logs "<func> (<line>) Failed to get
// line in <name> (0x<code>)" (or set, add, remove) and gives false. A present line of 128
// characters or more does not fit the look-up and fails a replacement with 0x0100.
bool line_update(const char *file, const char *name, const char *key, const char *line, const char *func);

// Gives the crontab mode 0644. False with 0x0300 (logged in func's name at line).
bool set_mode(const char *func, int line);

// Sends SIGHUP to the cron daemon when its pid file is a regular file. False when there was
// a pid file and the signal could not be sent.
bool hup_crond();

} // namespace vexo::sdk::schedule
