// The crontab backend's lines of the system crontab: one line per enabled task, which starts the
// task runner with the task's id. The backend's lines are found by the runner's path; all other
// lines of the crontab (the SDK's jobs, the system's own) are copied byte for byte.
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "backends.h"
#include "date_internal.h"
#include "vexo/rewrite.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"
#include "vexosdk/schedule.h"
#include "vexoschedule_internal.h"

namespace {

using vexo::sched::vexoschedule::walk_listed_tasks;

constexpr const char kRunner[] = "/tmp/vexoschedtask";

// The hour list of a repeated task and the weekday list of a weekly one are kept in these.
constexpr std::size_t kHourListSize = 128;
constexpr std::size_t kLineSize = 8192;

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...)
{
	char buf[kLineSize];
	va_list ap;
	va_start(ap, fmt);
	std::vsnprintf(buf, sizeof buf, fmt, ap);
	va_end(ap);
	return buf;
}

// The task's hour field: run hour, run hour + repeat, ... up to the larger of run hour and last
// work hour. Counted in 64 bits, so that a huge repeat ends the list instead of wrapping round.
std::string hour_list(const VEXO_SCHED_TASK &t)
{
	std::string hours;
	const uint64_t last = std::max(t.runHour, t.lastWorkHour);
	for (uint64_t h = t.runHour; h <= last && hours.size() < kHourListSize - 1; h += t.repeatHour) {
		if (!hours.empty())
			hours += ',';
		hours += std::to_string(h);
	}
	if (hours.size() > kHourListSize - 1)
		hours.resize(kHourListSize - 1);
	return hours;
}

// The crontab line of a task, without its line feed: minute, hour, day of month, month,
// weekday, user and the runner's command, separated by tabs.
std::string crontab_line(const VEXO_SCHED_TASK &t)
{
	std::string line = t.repeatHour == 0 ? format("%u\t%u\t", t.runMin, t.runHour)
					     : format("%u\t%s\t", t.runMin, hour_list(t).c_str());
	switch (t.type) {
	case VEXO_SCHED_TYPE_ONCE:
	case VEXO_SCHED_TYPE_YEARLY:
		line += format("%u\t%u\t*\t", t.startDay, t.startMonth);
		break;
	case VEXO_SCHED_TYPE_MONTHLY:
		line += format("%u\t*\t*\t", t.startDay);
		break;
	case VEXO_SCHED_TYPE_WEEKLY: {
		// The days the next-run computation takes too: a character other than '0' within the
		// week text.
		std::string days;
		for (int i = 0; i < 7; i++)
			if (vexo::sched::week_selects(t.szWeek, sizeof t.szWeek, i)) {
				if (!days.empty())
					days += ',';
				days += static_cast<char>('0' + i);
			}
		line += "*\t*\t" + days + "\t";
		break;
	}
	default:
		line += "*\t*\t*\t";
		break;
	}
	line += format("root\t%s --run id=%ld", kRunner, static_cast<long>(t.id));
	return line;
}

// Sends SIGHUP to the cron daemon when its pid file is a regular file; only a positive pid is
// ever signalled. A failure is only logged.
void hup_crond()
{
	struct stat st;
	if (::stat(VEXO_CROND_PID_FILE, &st) != 0 || !S_ISREG(st.st_mode))
		return;
	if (VLIBCProcSignalByPidFile(VEXO_CROND_PID_FILE, SIGHUP) != 0)
		VLOG_ERR("Failed to hup crond.");
}

// Rewrites the crontab: every line of it that is not ours, then lines (each without its line
// feed), then signals the cron daemon. 0, or -1 with the code recorded.
int write_crontab(const std::vector<std::string> &lines)
{
	vexo::UniqueFd in(::open(VEXO_CRONTAB, O_RDONLY | O_CLOEXEC));
	if (!in) {
		VERR(VLIBC_ERR_OPEN);
		return -1;
	}
	struct stat st;
	if (::fstat(in.get(), &st) != 0) {
		VERR(VLIBC_ERR_STAT);
		return -1;
	}
	if (S_ISDIR(st.st_mode)) {
		VERR(VLIBC_ERR_OPEN);
		return -1;
	}

	vexo::Rewrite rw;
	if (!rw.begin(VEXO_CRONTAB)) {
		VERR(rw.error());
		return -1;
	}
	// Every line that is not ours, byte for byte; a last line without a line feed too.
	std::string pending;
	auto keep = [&](std::string_view line) {
		if (line.find(kRunner) == std::string_view::npos)
			rw.write(line);
	};
	char buf[kLineSize];
	for (;;) {
		const ssize_t got = ::read(in.get(), buf, sizeof buf);
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0) {
			VERR(VLIBC_ERR_WRITE);
			return -1;
		}
		if (got == 0)
			break;
		pending.append(buf, static_cast<std::size_t>(got));
		std::size_t start = 0;
		for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1)
			keep(std::string_view(pending).substr(start, nl + 1 - start));
		pending.erase(0, start);
	}
	if (!pending.empty())
		keep(pending);

	for (const std::string &line : lines) {
		// A kept last line without its line feed gets one first, so no line joins another.
		rw.end_line();
		rw.write(line + "\n");
	}
	if (!rw.commit(st.st_uid, st.st_gid, st.st_mode)) {
		VERR(rw.error());
		return -1;
	}
	hup_crond();
	return 0;
}


} // namespace

extern "C" {

int vexoschedule_crontab_write(const VEXO_SCHED_TASK *list)
{
	std::vector<std::string> lines;
	for (const VEXO_SCHED_TASK *t = list; t != nullptr; t = t->link)
		if (t->state == VEXO_SCHED_STATE_ENABLED)
			lines.push_back(crontab_line(*t));
	return write_crontab(lines);
}

int vexoschedule_sync(void)
{
	// Each enabled task's line is made as the task is read, in one record used again: the
	// list's records would serve nothing else. In the order of the list sorted by id: the
	// list holds the tasks in reverse file order, and the sort keeps equal ids in that order.
	std::vector<std::pair<int32_t, std::string>> tasks;
	if (walk_listed_tasks([&](const VEXO_SCHED_TASK &t) {
		    if (t.state == VEXO_SCHED_STATE_ENABLED)
			    tasks.emplace_back(t.id, crontab_line(t));
	    }) < 0) {
		VLOG_ERR("get task list failed. " VERR_FMT, VERR_ARGS);
		return -1;
	}
	std::reverse(tasks.begin(), tasks.end());
	std::stable_sort(tasks.begin(), tasks.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
	std::vector<std::string> lines;
	lines.reserve(tasks.size());
	for (auto &t : tasks)
		lines.push_back(std::move(t.second));
	if (write_crontab(lines) != 0) {
		VLOG_ERR("sync task list failed. " VERR_FMT, VERR_ARGS);
		return -1;
	}
	return 0;
}

} // extern "C"
