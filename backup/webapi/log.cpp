// The list of the backup logs' entries: the backup log and the network backup log, each exported
// by the log library into a file of its own, read line by line, filtered by keyword, level and
// time, counted by level, sorted by one member and cut to one page.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "error.h"
#include "handlers.h"
#include "log_list.h"
#include "param.h"
#include "util.h"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexocore/unicode.h"
#include "vexoos/log.h"

namespace {

// The log types read, in this order, and the word each entry carries.
struct LogType {
	int type;
	const char *word;
};
constexpr LogType kLogTypes[] = {{5, "bkplog"}, {7, "netbkplog"}};

constexpr std::size_t kLineBuffer = 4096;
constexpr int kPathBuffer = 4096;
// The line the log readers know the wrong-line message by.
constexpr int kWrongLogLine = 150;

// A text upper-cased; false when the conversion fails. A text whose upper case grows beyond the
// first buffer is converted again into one of the length the first pass reported.
bool upper(const std::string &text, std::string &out)
{
	std::vector<char> buf(text.size() + 8);
	int n = VLIBCUnicodeUTF8StrUpper(text.c_str(), buf.data(), static_cast<int>(buf.size()));
	if (n < 0)
		return false;
	if (static_cast<std::size_t>(n) >= buf.size()) {
		buf.assign(static_cast<std::size_t>(n) + 1, '\0');
		n = VLIBCUnicodeUTF8StrUpper(text.c_str(), buf.data(), static_cast<int>(buf.size()));
		if (n < 0 || static_cast<std::size_t>(n) >= buf.size())
			return false;
	}
	out.assign(buf.data(), static_cast<std::size_t>(n));
	return true;
}

// The bytes of a file name made with mkstemp, removed when the reader is done.
struct TempLog {
	char path[32] = "/tmp/vexologXXXXXX";
	int fd = -1;
	~TempLog()
	{
		if (fd >= 0) {
			::close(fd);
			VLIBCSysRemove(path);
		}
	}
};

struct FileCloser {
	void operator()(std::FILE *f) const { std::fclose(f); }
};

// Splits a line into its level, time, user and event; false for a line of fewer than five
// fields. Leading tabs are skipped and a run of tabs is one separator; the event is the rest of
// the line after the tab that ends the fifth field, as it stands.
bool split_line(std::string_view line, std::string_view &level, std::string_view &time, std::string_view &user,
		std::string_view &event)
{
	std::string_view fields[5];
	std::size_t at = 0;
	for (int i = 0; i < 5; ++i) {
		while (at < line.size() && line[at] == '\t')
			++at;
		if (at >= line.size())
			return false;
		std::size_t end = line.find('\t', at);
		if (end == std::string_view::npos)
			end = line.size();
		fields[i] = line.substr(at, end - at);
		at = end < line.size() ? end + 1 : end;
	}
	level = fields[0];
	time = fields[2];
	user = fields[4];
	event = line.substr(at);
	return true;
}

const char *level_word(std::string_view level)
{
	const std::string text(level);
	switch (std::strtol(text.c_str(), nullptr, 10)) {
	case 3:
		return "err";
	case 2:
		return "warn";
	default:
		return "info";
	}
}

} // namespace

bool StrContainsNoCase(const std::string &text, const std::string &pattern)
{
	if (text.empty() || pattern.empty())
		return false;
	std::string a, b;
	if (!upper(text, a) || !upper(pattern, b))
		return false;
	return a.find(b) != std::string::npos;
}

bool LogFileExists(int type)
{
	char path[kPathBuffer];
	return VEXOLogFilePathGet(type, path, sizeof path) != -1 && ::access(path, F_OK) == 0;
}

std::size_t LogFileRead(int type, std::vector<LogEntry> &list, LogCounters &counters, const LogFilter &filter)
{
	const char *word = "";
	for (const LogType &t : kLogTypes)
		if (t.type == type)
			word = t.word;
	std::string from, to;
	char text[32];
	if (filter.dateFrom != 0 && VEXOLogConvertTime1(filter.dateFrom, text, sizeof text) == 0)
		from = text;
	if (filter.dateTo != 0 && VEXOLogConvertTime1(filter.dateTo, text, sizeof text) == 0)
		to = text;

	// The export goes into a file made here, never into a name that another could lay first.
	TempLog temp;
	temp.fd = ::mkstemp(temp.path);
	if (temp.fd < 0) {
		VLOG_ERR("mkstemp [%s]: %m", temp.path);
		return list.size();
	}
	if (VEXOLogGet1(type, temp.path, "enu") == -1)
		return list.size();
	const int fd = ::dup(temp.fd);
	std::unique_ptr<std::FILE, FileCloser> file(fd >= 0 ? ::fdopen(fd, "r") : nullptr);
	if (!file) {
		if (fd >= 0)
			::close(fd);
		return list.size();
	}

	char buf[kLineBuffer];
	std::string event_upper, user_upper;
	while (std::fgets(buf, sizeof buf, file.get())) {
		std::size_t n = std::strlen(buf);
		if (n && buf[n - 1] == '\n')
			buf[--n] = '\0';
		const std::string_view line(buf, n);
		std::string_view level, time, user, event;
		if (!split_line(line, level, time, user, event)) {
			VLOG_AS(LOG_ERR, VEXO_SRC_FILE, kWrongLogLine, "Wrong log: %s", buf);
			continue;
		}
		if (!filter.keyword.empty() && !StrContainsNoCase(std::string(event), filter.keyword) &&
		    !StrContainsNoCase(std::string(user), filter.keyword))
			continue;
		if (!filter.level.empty() && !StrContainsNoCase(filter.level, std::string(level)))
			continue;
		if (!from.empty() && std::string_view(from) > time)
			continue;
		if (!to.empty() && std::string_view(to) < time)
			continue;
		const char *lw = level_word(level);
		if (lw[0] == 'e')
			counters.error++;
		else if (lw[0] == 'w')
			counters.warn++;
		else
			counters.info++;
		list.push_back(LogEntry{std::string(event), std::string(user), std::string(time), word, lw});
	}
	return list.size();
}

std::string_view LogEntry::member(const std::string &key) const
{
	if (key == "event")
		return event;
	if (key == "user")
		return user;
	if (key == "time")
		return time;
	if (key == "log_type")
		return logType;
	if (key == "level")
		return level;
	return {};
}

Json::Value LogEntry::ToJson() const
{
	Json::Value o(Json::objectValue);
	o["event"] = event;
	o["user"] = user;
	o["time"] = time;
	o["log_type"] = logType;
	o["level"] = level;
	return o;
}

WEBAPI_DEFINE_HANDLER(LogList_v1, .required = {"offset", "limit"})
{
	LogFilter filter;
	filter.offset = ParamInt64(request, "offset", 0);
	filter.limit = ParamInt64(request, "limit", -1);
	filter.sortDir = ParamString(request, "sort_dir", "desc");
	filter.sortBy = ParamString(request, "sort_by", "time");
	filter.keyword = ParamString(request, "filter_keyword", "");
	filter.dateFrom = static_cast<int32_t>(static_cast<uint32_t>(ParamInt64(request, "filter_date_from", 0)));
	filter.dateTo = static_cast<int32_t>(static_cast<uint32_t>(ParamInt64(request, "filter_date_to", 0)));
	filter.level = ParamString(request, "filter_level", "");
	// A page cannot start before the list.
	if (filter.offset < 0)
		return response->SetError(WEBAPI_BACKUP_ERR_BAD_PARAM, Json::Value());
	response->SetSuccess(LogListGet(filter));
}

Json::Value LogListGet(const LogFilter &filter)
{
	Json::Value result(Json::objectValue);
	result["log_list"] = Json::Value(Json::arrayValue);
	const bool ascending = filter.sortDir == "ASC";
	std::vector<LogEntry> list;
	LogCounters counters;
	if (LogFileExists(kLogTypes[0].type) || LogFileExists(kLogTypes[1].type))
		for (const LogType &t : kLogTypes)
			LogFileRead(t.type, list, counters, filter);

	const std::string &key = filter.sortBy;
	std::sort(list.begin(), list.end(), [&](const LogEntry &a, const LogEntry &b) {
		return ascending ? a.member(key) < b.member(key) : b.member(key) < a.member(key);
	});

	// The page, counted in 64 bits from a non-negative offset: the limit -1 takes every entry
	// from the offset on, any other negative limit none.
	uint64_t appended = 0;
	const uint64_t size = list.size(), offset = static_cast<uint64_t>(filter.offset);
	for (uint64_t i = offset; i < size && (filter.limit == -1 || (filter.limit >= 0 && appended < static_cast<uint64_t>(filter.limit)));
	     ++i, ++appended)
		result["log_list"].append(list[i].ToJson());

	result["total"] = static_cast<Json::UInt64>(size);
	result["offset"] = static_cast<Json::UInt64>(offset + appended);
	result["info_count"] = counters.info;
	result["warn_count"] = counters.warn;
	result["error_count"] = counters.error;
	return result;
}
