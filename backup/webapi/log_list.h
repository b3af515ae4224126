// The log list's pieces: the request's filter, the counters by level, one entry of a log, and
// the reader of one exported log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <json/value.h>

struct LogFilter {
	int64_t offset = 0;
	int64_t limit = -1; // -1: no limit
	std::string sortDir = "desc";
	std::string sortBy = "time";
	std::string keyword;
	int32_t dateFrom = 0; // seconds, 0: no bound
	int32_t dateTo = 0;
	std::string level; // the level numbers wanted, as a text ("2,3"); empty: all
};

// Entries that passed the filters, by level; before paging.
struct LogCounters {
	int info = 0;
	int warn = 0;
	int error = 0;
};

struct LogEntry {
	std::string event;
	std::string user;
	std::string time;
	const char *logType; // "bkplog" or "netbkplog"
	const char *level;   // "err", "warn" or "info"

	// The text of the member named key; "" for a name that is none.
	std::string_view member(const std::string &key) const;
	Json::Value ToJson() const;
};

// Whether pattern occurs in text, letter case aside; false when either is empty or cannot be
// converted.
bool StrContainsNoCase(const std::string &text, const std::string &pattern);
// Whether the log of the type has a file.
bool LogFileExists(int type);
// Appends the entries of one log that pass the filter to list and counts them; the length of
// the list afterwards. An export or a file that fails adds nothing.
std::size_t LogFileRead(int type, std::vector<LogEntry> &list, LogCounters &counters, const LogFilter &filter);
// The answer of a list request: both logs read, sorted and cut to the filter's page. The
// filter's offset is not negative.
Json::Value LogListGet(const LogFilter &filter);
