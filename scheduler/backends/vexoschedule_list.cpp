// The crontab backend's reads of the working copy: the walk over its sections, the task list,
// one task by its id, and the lowest free id.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <utility>
#include <vector>

#include "backend_internal.h"
#include "backends.h"
#include "parm_table.h"
#include "vexo/error_state.hpp"
#include "vexo/file_stamp.hpp"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexoschedule_internal.h"
#include "vexoscheduler/date.h"
#include "vexoscheduler/list.h"
#include "vexoscheduler/parm.h"

namespace {

using vexo::sched::Hash;
using vexo::sched::TaskList;
using vexo::sched::vexoschedule::kWorkCopy;
using vexo::sched::vexoschedule::work_copy_ready;

constexpr int kSectionHashSize = 1024;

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

// walk_listed_tasks over a working copy already found ready; *sections, when given, counts the
// sections the walk came to, tasks or not. 1 after the walk, -1.
int walk_ready_copy(const std::function<void(const VEXO_SCHED_TASK &)> &seen, int *sections)
{
	std::unique_ptr<VEXO_SCHED_TASK> task(new VEXO_SCHED_TASK);
	const int n = walk_work_copy([&](const char *name, int pairs, VLIBSZHASH *hash) {
		if (sections != nullptr)
			++*sections;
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

// Whether the working copy stood still through a walk of it that began after the clock read now
// and the copy's look before: the copy had last changed before now and shows that look's stamp
// still, which goes to stamp.
bool stood_still(const struct stat &before, const timespec &now, vexo::FileStamp &stamp)
{
	stamp.remember(before);
	struct stat after {};
	return stamp.settled(now) && ::lstat(kWorkCopy, &after) == 0 && stamp.same(after);
}

// The ids of the last walk of this thread over the working copy, with the copy's stamp then.
// Every new record asks for the lowest free id, so a list that makes a record for each of its n
// tasks would walk all n sections n times. Kept only from a walk in which every section made a
// task (so nothing was logged), over a copy that stood unchanged through the walk and had last
// changed before it began.
struct KeptIds {
	vexo::FileStamp stamp;
	std::vector<int32_t> ids;
};
thread_local KeptIds t_kept_ids;

// The ids of the tasks that vexoschedule_list gives, in file order. 1 with ids filled, 0 with
// no working copy, -1.
int listed_ids(std::vector<int32_t> &ids)
{
	const int ready = work_copy_ready();
	if (ready <= 0)
		return ready;
	KeptIds &kept = t_kept_ids;
	timespec now{};
	::clock_gettime(CLOCK_REALTIME_COARSE, &now);
	struct stat before {};
	const bool stamped = ::lstat(kWorkCopy, &before) == 0;
	if (stamped && kept.stamp.same(before)) {
		ids = kept.ids;
		return 1;
	}
	kept.stamp = {};
	int sections = 0;
	const int n = walk_ready_copy([&](const VEXO_SCHED_TASK &task) { ids.push_back(task.id); }, &sections);
	vexo::FileStamp stamp;
	if (n == 1 && stamped && sections == static_cast<int>(ids.size()) && stood_still(before, now, stamp)) {
		kept.ids = ids;
		kept.stamp = stamp;
	}
	return n;
}

// The sections of the last walk of this thread over the working copy by name, each with the
// pairs a read of that section gives, and the copy's stamp then. The list of the backup tasks
// looks each task's schedule up by its id, and a read of one section reads the whole copy: n
// lookups would read all n sections n times. Kept only from a walk that read every section, over
// a copy that stood unchanged through the walk and had last changed before it began.
struct KeptSections {
	vexo::FileStamp stamp;
	std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>> pairs;
};
thread_local KeptSections t_kept_sections;

// The pairs of every section of the working copy, walked once, as t_kept_sections keeps them;
// false when a section could not be read (the error state and the log are left as they were).
bool walk_sections_into(KeptSections &into)
{
	const vexo::KeepError keep;
	bool read = true;
	const int n = walk_work_copy([&](const char *name, int got, VLIBSZHASH *hash) {
		if (got < 0) {
			read = false;
			return 1;
		}
		auto [at, added] = into.pairs.try_emplace(name);
		for (int i = 0; added && i < hash->nSlot; i++)
			if (hash->slot[i].pszKey)
				at->second.emplace_back(hash->slot[i].pszKey, hash->slot[i].pszValue);
		return 0;
	});
	return read && n >= 0;
}

// Section name of the ready working copy read into *pp: what VLIBCFileGetSection gives, taken
// from the kept walk while the copy is the one it walked.
int read_section(const std::string &name, VLIBSZHASH **pp)
{
	timespec now{};
	::clock_gettime(CLOCK_REALTIME_COARSE, &now);
	struct stat before {};
	KeptSections &kept = t_kept_sections;
	if (::lstat(kWorkCopy, &before) == 0 && !kept.stamp.same(before)) {
		kept = KeptSections{};
		// A copy that changed within this tick is not walked: its walk could not be kept.
		vexo::FileStamp stamp;
		stamp.remember(before);
		KeptSections walked;
		if (stamp.settled(now) && walk_sections_into(walked) && stood_still(before, now, stamp)) {
			walked.stamp = stamp;
			kept = std::move(walked);
		}
	}
	if (kept.stamp.same(before)) {
		const auto it = kept.pairs.find(name);
		if (it != kept.pairs.end()) {
			for (const auto &[key, value] : it->second)
				if (VLIBCSzHashSetValue(pp, key.c_str(), value.c_str()) < 0)
					return -1;
			return VLIBCSzHashPairCount(*pp);
		}
	}
	return VLIBCFileGetSection(kWorkCopy, name.c_str(), pp);
}

} // namespace

namespace vexo::sched::vexoschedule {

int walk_listed_tasks(const std::function<void(const VEXO_SCHED_TASK &)> &seen)
{
	const int ready = work_copy_ready();
	return ready <= 0 ? ready : walk_ready_copy(seen, nullptr);
}

} // namespace vexo::sched::vexoschedule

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
	const int pairs = read_section(name, &hash.p);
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

} // extern "C"
