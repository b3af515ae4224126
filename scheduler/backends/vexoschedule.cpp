// The crontab backend: each task is one section of the task file, headed by its id; every
// enabled task is one line of the system crontab that starts the task runner with its id.
//
// Every read uses the working copy "/tmp/scheduled_tasks". A change is made on a private edit
// copy and then written whole over the persistent file and over the working copy, so that both
// always hold the same text. The working copy lies in a folder everyone may write, while root
// runs the commands it lists: it is used only while it is root's own file (see
// work_copy_ready), and every copy written there is root's, mode 0644.
//
// The crontab lines of this backend are found by the runner's path; all other lines of the
// crontab (the SDK's jobs, the system's own) are copied byte for byte.
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "backend_internal.h"
#include "backends.h"
#include "date_internal.h"
#include "parm_table.h"
#include "task_internal.h"
#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexo/rewrite.hpp"
#include "vexo/run.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexocore/proc.h"
#include "vexoscheduler/date.h"
#include "vexoscheduler/list.h"
#include "vexoscheduler/parm.h"
#include "vexosdk/schedule.h"
#include "vexosdk/user.h"

namespace {

using vexo::sched::Hash;
using vexo::sched::List;
using vexo::sched::TaskList;

constexpr const char kScheduleName[] = "vexoschedule";
constexpr const char kTaskFile[] = "/usr/vexo/etc/scheduled_tasks";
constexpr const char kWorkCopy[] = "/tmp/scheduled_tasks";
// mkstemp completes the edit copy's name: root writes it, so the name must not be guessable.
constexpr const char kEditCopyPattern[] = "/tmp/scheduled_tasks.tmp.XXXXXX";
constexpr const char kRunner[] = "/tmp/vexoschedtask";

constexpr int kSectionHashSize = 1024;
// The hour list of a repeated task and the weekday list of a weekly one are kept in these.
constexpr std::size_t kHourListSize = 128;
constexpr std::size_t kLineSize = 8192;

// Removes a file when the scope ends.
struct RemoveOnExit {
	const char *path;
	~RemoveOnExit() { ::unlink(path); }
};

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

// Replaces target by content, whole or not at all, owned by uid and gid with mode. False with the
// error state set.
bool replace_file(const char *target, const std::string &content, uid_t uid, gid_t gid, mode_t mode)
{
	vexo::Rewrite rw;
	if (rw.begin(target) && rw.write(content) && rw.commit(uid, gid, mode))
		return true;
	VERR(rw.error());
	return false;
}

// Whether path names root's own regular file, with no other name, that nobody else may write.
// Looked at on the descriptor of the name itself: a link there is not followed, and a FIFO does
// not block the open. absent tells that nothing stands at path.
bool root_own_file(const char *path, bool &absent)
{
	vexo::UniqueFd fd(::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
	absent = !fd && errno == ENOENT;
	struct stat st;
	return fd && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 &&
	       (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && st.st_nlink == 1;
}

// Removes what stands at path, a folder too. False after logging.
bool remove_entry(const char *path)
{
	if (::unlink(path) == 0 || errno == ENOENT || (errno == EISDIR && ::rmdir(path) == 0))
		return true;
	VERR(VLIBC_ERR_PERMISSION);
	VLOG_ERR("Failed to remove [%s]. %m " VERR_FMT, path, VERR_ARGS);
	return false;
}

// Whether the working copy can be read: 1 it is there, 0 there is none, -1 after logging.
// Anything else at its name (another user's file, a file others may write, a link, a folder) is
// replaced by a copy of the persistent file, which only root writes, or removed when there is no
// persistent file. The persistent file is read first, so that a failure leaves no task file
// missing that a later write would start from empty.
int work_copy_ready()
{
	bool absent = false;
	if (root_own_file(kWorkCopy, absent))
		return 1;
	if (absent)
		return 0;
	std::string content;
	if (!vexo::read_file(kTaskFile, content)) {
		if (errno != ENOENT) {
			VERR(VLIBC_ERR_READ);
			VLOG_ERR("Failed to read [%s]. " VERR_FMT, kTaskFile, VERR_ARGS);
			return -1;
		}
		if (!remove_entry(kWorkCopy))
			return -1;
		VLOG_ERR("Untrusted [%s] removed, there is no [%s]", kWorkCopy, kTaskFile);
		return 0;
	}
	// A rename replaces a file or a link, not a folder.
	struct stat st;
	if (::lstat(kWorkCopy, &st) == 0 && S_ISDIR(st.st_mode) && !remove_entry(kWorkCopy))
		return -1;
	if (!replace_file(kWorkCopy, content, 0, 0, 0644)) {
		VLOG_ERR("Copy sched conf failed. [%s] -> [%s] " VERR_FMT, kTaskFile, kWorkCopy, VERR_ARGS);
		return -1;
	}
	VLOG_ERR("Untrusted [%s] replaced by a copy of [%s]", kWorkCopy, kTaskFile);
	return 1;
}

// Fills the zeroed task, with its next trigger time, from section name of the working copy,
// read into hash. False after logging when the list skips the section.
bool fill_from_section(VEXO_SCHED_TASK *task, const char *name, VLIBSZHASH *hash)
{
	if (vexo::sched::task_from_hash(task, hash, true) != 0) {
		VLOG_ERR("Init task from hash failed. " VERR_FMT, VERR_ARGS);
		return false;
	}
	if (task->id <= 0) {
		VLOG_ERR("Bad task id [%ld] in section [%s], skipped", static_cast<long>(task->id), name);
		return false;
	}
	if (VEXOSchedTaskNextTriggerTimeUpdate(task) != 0) {
		VLOG_ERR("Failed to obtain next trigger time. id:[%ld]. " VERR_FMT, static_cast<long>(task->id), VERR_ARGS);
		return false;
	}
	task->backend = VEXO_SCHED_BACKEND_SCHEDULE;
	return true;
}

// Whether the section was read (pairs is its reader's result); false after logging.
bool section_read(const char *name, int pairs)
{
	if (pairs >= 0)
		return true;
	VLOG_ERR("Get section [%s] from [%s] failed. " VERR_FMT, name, kWorkCopy, VERR_ARGS);
	return false;
}

// Makes a task, with its next trigger time, of section name of the working copy, read into
// hash with the result pairs. The new task, or NULL after logging; *fatal set when memory ran
// out.
VEXO_SCHED_TASK *task_of_section(const char *name, int pairs, VLIBSZHASH *hash, bool &fatal)
{
	fatal = false;
	if (!section_read(name, pairs))
		return nullptr;
	auto *task = static_cast<VEXO_SCHED_TASK *>(std::calloc(1, sizeof(VEXO_SCHED_TASK)));
	if (task == nullptr) {
		VLOG_ERR("malloc VEXO_SCHED_TASK failed. key:[%s]", name);
		VERR(VLIBC_ERR_NO_MEMORY);
		fatal = true;
		return nullptr;
	}
	if (!fill_from_section(task, name, hash)) {
		std::free(task);
		return nullptr;
	}
	return task;
}

// Hands take(name, pairs, hash) each section of the working copy, read once for all of them,
// until take gives non-zero. The walk's result (see VLIBCFileWalkSections). Nothing is thrown
// through the core: an exception ends the walk and is raised again here.
template <typename Take> int walk_work_copy(Take take)
{
	Hash hash(kSectionHashSize);
	if (!hash.p)
		throw std::bad_alloc();
	struct Walk {
		Take &take;
		std::exception_ptr thrown;
	} walk{take, nullptr};
	const int n = VLIBCFileWalkSections(
		kWorkCopy, &hash.p,
		[](const char *name, int pairs, VLIBSZHASH **pp, void *ctx) {
			auto &w = *static_cast<Walk *>(ctx);
			try {
				return w.take(name, pairs, *pp);
			} catch (...) {
				w.thrown = std::current_exception();
				return -1;
			}
		},
		&walk);
	if (walk.thrown)
		std::rethrow_exception(walk.thrown);
	return n;
}

// Hands seen(task) each task that vexoschedule_list gives, in file order, each read into one
// record that is used again: nothing of a task outlives its call. 1 after the walk, 0 with no
// working copy, -1.
template <typename Seen> int walk_listed_tasks(Seen seen)
{
	const int ready = work_copy_ready();
	if (ready <= 0)
		return ready;
	std::unique_ptr<VEXO_SCHED_TASK> task(new VEXO_SCHED_TASK);
	const int n = walk_work_copy([&](const char *name, int pairs, VLIBSZHASH *hash) {
		if (!section_read(name, pairs))
			return 0;
		// Zeroed for each, as a record of the list is: a field that the section leaves alone
		// keeps nothing of the task before.
		std::memset(task.get(), 0, sizeof *task);
		if (vexo::across([&] { return fill_from_section(task.get(), name, hash); }))
			seen(static_cast<const VEXO_SCHED_TASK &>(*task));
		return 0;
	});
	return n < 0 ? -1 : 1;
}

// The ids of the tasks that vexoschedule_list gives, in file order. 1 with ids filled, 0 with
// no working copy, -1.
int listed_ids(std::vector<int32_t> &ids)
{
	return walk_listed_tasks([&](const VEXO_SCHED_TASK &task) { ids.push_back(task.id); });
}

// Replaces the persistent task file by content. It keeps its owner, group and mode; a new one
// is the caller's, mode 0644.
bool replace_task_file(const std::string &content)
{
	struct stat st;
	if (::stat(kTaskFile, &st) == 0)
		return replace_file(kTaskFile, content, st.st_uid, st.st_gid, st.st_mode);
	return replace_file(kTaskFile, content, ::getuid(), ::getgid(), 0644);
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

// Writes the task's section of id (removes it without a task), then brings the crontab in line.
int write_and_sync(int id, const VEXO_SCHED_TASK *task, int line)
{
	return vexo::sched::write_and_sync(vexoschedule_section_write, vexoschedule_sync, id, task,
					   "sync crontab failed.", VEXO_SRC_FILE, line);
}

// The child's part of a run: the command through the shell, as the task's owner. Never
// returns. The shell's wait status goes to *shared; it stays -1 when the command was not run.
[[noreturn]] void run_child(const VEXO_SCHED_TASK &task, int *shared)
{
	if (task.owner != ::getuid()) {
		VEXOUSER *user = nullptr;
		bool ok = true;
		if (VEXOUserGetByUID(task.owner, &user) != 0) {
			VLOG_ERR("Get uid [%u] failed. " VERR_FMT, task.owner, VERR_ARGS);
			ok = false;
		}
		// Real and effective ids both become the owner's, with the owner's groups.
		if (ok && ::setuid(0) != 0) {
			VLOG_ERR("Failed to change to ROOT. %m");
			ok = false;
		}
		if (ok && ::setgid(user->gid) != 0) {
			VLOG_ERR("Failed to set egid: [%u] %m", user->gid);
			ok = false;
		}
		if (ok && ::initgroups(user->name, user->gid) != 0) {
			VLOG_ERR("Failed to initgroups: [%u] %m", user->gid);
			ok = false;
		}
		if (ok && ::setuid(task.owner) != 0) {
			VLOG_ERR("Failed to set euid: [%u] %m", task.owner);
			ok = false;
		}
		VEXOUserFree(user);
		if (!ok) {
			VERR(VLIBC_ERR_EXEC);
			VLOG_ERR("Failed to set user real context. uid:[%u] " VERR_FMT, task.owner, VERR_ARGS);
			::_exit(0);
		}
	}
	std::string cmd(task.szCmd, vexo::sched::field_length(task.szCmd, sizeof task.szCmd));
	*shared = std::system(cmd.c_str());
	::_exit(0);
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

int vexoschedule_list(VEXO_SCHED_TASK **ppList, int (*filter)(VEXO_SCHED_TASK *task))
{
	VCHECK_ARG(NULL != ppList, -1);
	const int ready = work_copy_ready();
	if (ready <= 0)
		return ready;
	// Each accepted task goes to the front: the chain ends up in reverse file order.
	TaskList chain;
	int count = 0;
	bool fatal = false;
	const int n = walk_work_copy([&](const char *name, int pairs, VLIBSZHASH *hash) {
		VEXO_SCHED_TASK *task = vexo::across([&] { return task_of_section(name, pairs, hash, fatal); });
		if (fatal)
			return -1;
		if (task != nullptr)
			count += chain.offer(task, filter) ? 1 : 0;
		return 0;
	});
	if (fatal || n < 0)
		return -1;
	chain.append_to(ppList);
	return count;
}

int vexoschedule_get_by_id(int id, VEXO_SCHED_TASK *task)
{
	VCHECK_ARG(NULL != task, -1);
	task->state = VEXO_SCHED_STATE_NOTEXISTED;
	task->backend = VEXO_SCHED_BACKEND_SCHEDULE;
	// Task ids are positive; a section of any other id is not a task.
	if (id <= 0)
		return 0;
	const int ready = work_copy_ready();
	if (ready <= 0)
		return ready;
	const std::string name = std::to_string(id);
	Hash hash(kSectionHashSize);
	if (!hash.p)
		throw std::bad_alloc();
	const int pairs = VLIBCFileGetSection(kWorkCopy, name.c_str(), &hash.p);
	if (pairs < 0) {
		VLOG_ERR("Get section [%s] from [%s] failed. " VERR_FMT, name.c_str(), kWorkCopy, VERR_ARGS);
		return -1;
	}
	if (pairs == 0)
		return 0;
	if (VEXOSchedTaskFromHash(task, hash.p) != 0) {
		VLOG_ERR("Init task from hash failed. " VERR_FMT, VERR_ARGS);
		return -1;
	}
	if (task->id <= 0) {
		VLOG_ERR("Bad task id [%ld] in section [%s], skipped", static_cast<long>(task->id), name.c_str());
		task->state = VEXO_SCHED_STATE_NOTEXISTED;
		return 0;
	}
	if (VEXOSchedTaskNextTriggerTimeUpdate(task) != 0) {
		VLOG_ERR("Failed to obtain next trigger time. id:[%ld]. " VERR_FMT, static_cast<long>(id), VERR_ARGS);
		return -1;
	}
	task->backend = VEXO_SCHED_BACKEND_SCHEDULE;
	return 1;
}

int vexoschedule_id_alloc(int *pID)
{
	VCHECK_ARG(NULL != pID, -1);
	std::vector<int32_t> ids;
	if (listed_ids(ids) < 0)
		return -1;
	if (ids.empty()) {
		*pID = 1;
		return 0;
	}
	std::sort(ids.begin(), ids.end());
	if (ids.front() >= 2) {
		*pID = 1;
		return 0;
	}
	for (std::size_t i = 0; i + 1 < ids.size(); i++)
		if (static_cast<int64_t>(ids[i + 1]) - ids[i] > 1) {
			*pID = ids[i] + 1;
			return 0;
		}
	*pID = ids.back() + 1;
	return 0;
}

int vexoschedule_section_write(int id, const VEXO_SCHED_TASK *task)
{
	// Only positive ids are ever written: the id allocation counts on them.
	VCHECK_ARG(NULL == task || 0 < id, -1);
	const int ready = work_copy_ready();
	if (ready < 0)
		return -1;
	char edit[sizeof kEditCopyPattern];
	std::memcpy(edit, kEditCopyPattern, sizeof edit);
	const int fd = ::mkostemp(edit, O_CLOEXEC);
	if (fd < 0) {
		VERR(VLIBC_ERR_OPEN);
		VLOG_ERR("VLIBCFileTouch [%s] failed. " VERR_FMT, edit, VERR_ARGS);
		return -1;
	}
	::close(fd);
	RemoveOnExit removeEdit{edit};

	const bool haveWorkCopy = ready == 1;
	if (haveWorkCopy) {
		const int rc = VLIBCExec("/bin/cp", "-f", kWorkCopy, edit, nullptr);
		if (rc != 0) {
			if (rc > 0)
				VERR(VLIBC_ERR_EXEC);
			VLOG_ERR("Copy sched conf failed. [%s] -> [%s] " VERR_FMT, kWorkCopy, edit, VERR_ARGS);
			return -1;
		}
	}

	const std::string section = std::to_string(id);
	if (task != nullptr) {
		Hash hash(0);
		if (!hash.p) {
			VERR(VLIBC_ERR_NO_MEMORY);
			VLOG_ERR("VLIBCSzHashAlloc failed." VERR_FMT, VERR_ARGS);
			return -1;
		}
		if (VEXOSchedTaskToHash(&hash.p, task) != 0) {
			VLOG_ERR("Init hash from task failed. " VERR_FMT, VERR_ARGS);
			return -1;
		}
		const int set = VLIBCFileSetSection(edit, section.c_str(), nullptr, hash.p, nullptr);
		if (set < 0) {
			VLOG_ERR("Save section [%s] to [%s] failed. " VERR_FMT, section.c_str(), edit, VERR_ARGS);
			return -1;
		}
		if (set == 0 && VLIBCFileAddSection(edit, section.c_str(), hash.p, nullptr) < 0) {
			VLOG_ERR("Add section [%s] to [%s] failed. " VERR_FMT, section.c_str(), edit, VERR_ARGS);
			return -1;
		}
	} else {
		if (!haveWorkCopy)
			return 0;
		const int removed = VLIBCFileRemoveSection(edit, section.c_str());
		if (removed < 0) {
			VLOG_ERR("VLIBCFileRemoveSection [%s] from [%s] failed." VERR_FMT, section.c_str(), edit, VERR_ARGS);
			return -1;
		}
		if (removed == 0)
			return 0;
	}

	std::string content;
	if (!vexo::read_file(edit, content)) {
		VERR(VLIBC_ERR_READ);
		VLOG_ERR("Copy sched conf failed. [%s] -> [%s] " VERR_FMT, edit, kTaskFile, VERR_ARGS);
		return -1;
	}
	if (!replace_task_file(content)) {
		VLOG_ERR("Copy sched conf failed. [%s] -> [%s] " VERR_FMT, edit, kTaskFile, VERR_ARGS);
		return -1;
	}
	if (!replace_file(kWorkCopy, content, 0, 0, 0644)) {
		VLOG_ERR("Copy sched conf failed. [%s] -> [%s] " VERR_FMT, edit, kWorkCopy, VERR_ARGS);
		return -1;
	}
	return 1;
}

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

int vexoschedule_create(VEXO_SCHED_TASK *task)
{
	VCHECK_ARG(NULL != task, -1);
	int id = 0;
	if (vexoschedule_id_alloc(&id) != 0)
		return -1;
	if (task->szName[0] == '\0')
		std::snprintf(task->szName, sizeof task->szName, "Task %ld", static_cast<long>(id));
	task->id = id;
	return write_and_sync(id, task, __LINE__) < 0 ? -1 : 0;
}

int vexoschedule_edit(VEXO_SCHED_TASK *task)
{
	VCHECK_ARG(NULL != task, -1);
	return write_and_sync(task->id, task, __LINE__) < 0 ? -1 : 0;
}

int vexoschedule_remove(int id)
{
	return write_and_sync(id, nullptr, __LINE__);
}

int vexoschedule_get_default(VEXO_SCHED_TASK *task)
{
	VCHECK_ARG(NULL != task, -1);
	int id = 0;
	if (vexoschedule_id_alloc(&id) != 0) {
		VLOG_ERR("Get next id failed. " VERR_FMT, VERR_ARGS);
		return -1;
	}
	const std::string name = "Task " + std::to_string(id);
	return vexo::sched::defaults_from_pairs(task, name.c_str(), "", VEXO_SRC_FILE, __LINE__);
}

int vexoschedule_run(const VEXO_SCHED_TASK *task, int *pStatusCode, char *szComment, int cbComment)
{
	VCHECK_ARG(NULL != task, -1);
	VCHECK_ARG(NULL != pStatusCode, -1);
	VCHECK_ARG(NULL != szComment, -1);
	VCHECK_ARG(0 < cbComment, -1);
	szComment[0] = '\0';

	// The child reports the shell's wait status through one shared integer.
	void *map = ::mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
	if (map == MAP_FAILED) {
		*pStatusCode = VEXO_SCHED_RUN_NOT_RUN;
		return 0;
	}
	int *shared = static_cast<int *>(map);
	*shared = -1;
	const pid_t pid = ::fork();
	if (pid == 0)
		run_child(*task, shared);
	int status = 0;
	if (pid < 0 || vexo::wait_for(pid, &status) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
		*pStatusCode = VEXO_SCHED_RUN_NOT_RUN;
	else
		vexo::sched::run_status(*shared, pStatusCode, szComment, cbComment);
	::munmap(map, sizeof(int));
	return 0;
}

int vexoschedule_init(const char *name, VEXO_SCHED_BACKEND *backend)
{
	static const VEXO_SCHED_BACKEND kOps = {
		VEXO_SCHED_BACKEND_SCHEDULE, kScheduleName, vexoschedule_sync, vexoschedule_create, vexoschedule_edit,
		vexoschedule_remove, vexoschedule_get_default, nullptr, vexoschedule_get_by_id, vexoschedule_run,
		vexoschedule_list,
	};
	return vexo::sched::fill_backend(name, kOps, backend, VEXO_SRC_FILE, __LINE__);
}

} // extern "C"
