// The power schedule backend: the power schedule shown as tasks. It stores nothing of its own: a
// task is a view of one entry of "/etc/power_sched.conf", its id made from the entry's content
// (the ten-millions digit 6 power-on disabled, 7 power-on enabled, 8 power-off disabled, 9
// power-off enabled, then mask, hour and minute). After every change the hardware power-on and
// the EuP mode are set again and the crontab lines that carry out the power-off times are
// written anew.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "backend_internal.h"
#include "backends.h"
#include "date_internal.h"
#include "parm_table.h"
#include "task_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexoscheduler/date.h"
#include "vexoscheduler/power.h"
#include "vexosdk/schedule.h"

namespace {

using vexo::sched::TaskList;

// Turns power schedule entries into scheduler tasks and task changes back into entries, with the
// id as the link between them. Reads load a PowerList, compose each entry's id, then lay defaults,
// entry fields and next trigger time on the task in that order. Changes go through write_and_sync,
// which is given vexoautopower_conf_write to alter one list and vexoautopower_sync to bring
// hardware and crontab in line. Since an id is computed from content, changing an entry's days,
// time or state gives it another id, and the former id no longer finds it.
constexpr const char kName[] = "vexoautopower";
// Serves as the text that finds old crontab lines, as the command of new ones and as what a run
// starts. If it changes, lines written under the former path are no longer found.
constexpr const char kPowerOffCheck[] = "/usr/vexo/bin/vexo_poweroff_feasible_check";
// Bounds the removal loop in vexoautopower_sync, which otherwise goes on for as long as a call
// returns 1.
constexpr int kMaxLineRemovals = 100;

// The bases lie two enabled steps apart, which leaves each kind one range for disabled and one for
// enabled entries.
constexpr int32_t kOnBase = 60000000;
constexpr int32_t kOffBase = 80000000;
constexpr int32_t kEnabledStep = 10000000;

// One list of the file, read whole.
struct PowerList {
	// Only the first count entries are valid.
	VEXO_POWER_SCHED_ENTRY entry[VEXO_POWER_SCHED_MAX];
	int count = 0;
	// False after logging what on failure.
	bool read(int kind)
	{
		count = VEXOAutoPowerConfGet(kind, VEXO_POWER_SCHED_MAX, entry);
		if (count >= 0)
			return true;
		// A failed read leaves a negative count; zero keeps it from being used as a length or
		// index.
		count = 0;
		VLOG_ERR("Get auto poweron conf failed. " VERR_FMT, VERR_ARGS);
		return false;
	}
	// The list of the kind a task id names: 1 read, 0 no power task's id, -1 failure.
	int read_of_id(int id, int &kind);
};

// The capital form makes names such as "PowerOn task 0" in the list, the other "Poweron 0" in a
// lookup by id.
const char *kind_word(int kind, bool capital)
{
	if (kind == VEXO_POWER_SCHED_ON)
		return capital ? "On" : "on";
	return capital ? "Off" : "off";
}

} // namespace

// The decoded entry is dropped, but kind goes back to the caller, who needs it to compose ids for
// comparison and to write the same list back. When 0 is returned, kind has not been set.
int PowerList::read_of_id(int id, int &kind)
{
	VEXO_POWER_SCHED_ENTRY decoded;
	if (!vexoautopower_id_decode(id, &kind, &decoded))
		return 0;
	return read(kind) ? 1 : -1;
}

extern "C" {

// The id of an entry of the list kind; -1 for an entry whose fields the id cannot hold.
int32_t vexoautopower_id_compose(int kind, const VEXO_POWER_SCHED_ENTRY *e)
{
	// These limits keep each field within its own digits, three for the mask and two each for hour
	// and minute, so entries that differ in a field cannot share an id.
	if (e->enabled > 1 || e->weekdays > 127 || e->hour > 23 || e->minute > 59)
		return -1;
	// An enabled power-on entry for all days at 07:30 gives 60000000 + 10000000 + 127 x 10000 + 7
	// x 100 + 30 = 71270730.
	return (kind == VEXO_POWER_SCHED_ON ? kOnBase : kOffBase) + e->enabled * kEnabledStep + e->weekdays * 10000 +
	       e->hour * 100 + e->minute;
}

// The list kind and entry an id stands for; 0 when it is no power task's id.
int vexoautopower_id_decode(int32_t id, int *pKind, VEXO_POWER_SCHED_ENTRY *e)
{
	if (id < kOnBase || id >= kOffBase + 2 * kEnabledStep)
		return 0;
	// For 71270730 the digit is 7, an enabled power-on; then 7127 % 1000 = 127, 712707 % 100 = 7
	// and 71270730 % 100 = 30.
	const int digit = id / kEnabledStep;
	*pKind = digit >= 8 ? VEXO_POWER_SCHED_OFF : VEXO_POWER_SCHED_ON;
	e->enabled = (digit == 7 || digit == 9) ? 1 : 0;
	e->weekdays = static_cast<uint8_t>((id / 10000) % 1000);
	e->hour = static_cast<uint8_t>((id / 100) % 100);
	e->minute = static_cast<uint8_t>(id % 100);
	return 1;
}

// Shows the entry on a task that holds the backend's defaults. The next trigger time is left to
// the caller.
void vexoautopower_task_from_entry(VEXO_SCHED_TASK *task, int kind, const VEXO_POWER_SCHED_ENTRY *e)
{
	const bool off = kind == VEXO_POWER_SCHED_OFF;
	task->state = e->enabled == 1 ? VEXO_SCHED_STATE_ENABLED : VEXO_SCHED_STATE_DISABLED;
	// Bit i becomes character i, so mask 62 gives "0111110".
	for (int i = 0; i < 7; i++)
		task->szWeek[i] = (e->weekdays >> i) & 1 ? '1' : '0';
	task->szWeek[7] = '\0';
	task->type = e->weekdays == 127 ? VEXO_SCHED_TYPE_DAILY : VEXO_SCHED_TYPE_WEEKLY;
	task->runHour = task->lastWorkHour = e->hour;
	task->runMin = e->minute;
	task->repeatHour = 0;
	task->canEditName = task->canEditOwner = 0;
	// Matches vexoautopower_run, which starts a command for power-off tasks only.
	task->canRunFromUI = off ? 1 : 0;
	task->listable = task->canRunAppSameTime = task->canRunTaskSameTime = 1;
	vexo::sched::set_field(task->szApp, "VEXO.QRT.TaskScheduler.AutoPower");
	std::snprintf(task->szAppArgs, sizeof task->szAppArgs, "power%s", off ? "off" : "on");
	vexo::sched::set_field(task->szAppName, "#schedule:power_on_off#");
	vexo::sched::set_field(task->szAction, off ? "#schedule:power_off#" : "#schedule:power_on#");
	task->backend = VEXO_SCHED_BACKEND_AUTOPOWER;
}

// The entry a task stands for; -1 (0x0D00) for a run time the file cannot hold.
int vexoautopower_entry_from_task(const VEXO_SCHED_TASK *task, VEXO_POWER_SCHED_ENTRY *e)
{
	if (task->runHour > 23 || task->runMin > 59) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	e->enabled = task->state == VEXO_SCHED_STATE_ENABLED ? 1 : 0;
	// The mask is built from szWeek alone. The task's type is not consulted, so a daily task must
	// have all seven days selected there to give 127.
	e->weekdays = 0;
	for (int i = 0; i < 7; i++)
		if (vexo::sched::week_selects(task->szWeek, sizeof task->szWeek, i))
			e->weekdays = static_cast<uint8_t>(e->weekdays | (1 << i));
	e->hour = static_cast<uint8_t>(task->runHour);
	e->minute = static_cast<uint8_t>(task->runMin);
	return 0;
}

// Tests the id's range only; an owned id need not have an entry in the file.
int vexoautopower_owns_id(int id)
{
	int kind;
	VEXO_POWER_SCHED_ENTRY e;
	return vexoautopower_id_decode(id, &kind, &e);
}

// Replaces (or appends) the entry of id by the task's, or removes it without a task. 1 changed,
// 0 nothing to do, -1 error (the file unchanged).
int vexoautopower_conf_write(int id, const VEXO_SCHED_TASK *task)
{
	int kind;
	PowerList list;
	const int read = list.read_of_id(id, kind);
	if (read <= 0)
		return read;
	int found = -1;
	for (int i = 0; i < list.count && found < 0; i++) {
		// An entry that fits no id is logged and passed over, but stays in the list and is written
		// back with it.
		const int32_t entryId = vexoautopower_id_compose(kind, &list.entry[i]);
		if (entryId < 0)
			VLOG_ERR("wired id in power schedule [%ld] ", static_cast<long>(entryId));
		else if (entryId == id)
			found = i;
	}
	if (task != nullptr) {
		VEXO_POWER_SCHED_ENTRY e;
		if (vexoautopower_entry_from_task(task, &e) != 0) {
			VLOG_ERR("Convert to autopower schedule failed. ");
			return -1;
		}
		// Only an append needs a free slot; a replacement also works in a full list.
		if (found < 0 && list.count >= VEXO_POWER_SCHED_MAX) {
			// The list is full: refused, the file stays as it is.
			VERR(VLIBC_ERR_BAD_PARAM);
			VLOG_ERR("VEXOAutoPowerConfSet failed. num:[%d] " VERR_FMT, list.count + 1, VERR_ARGS);
			return -1;
		}
		list.entry[found < 0 ? list.count++ : found] = e;
	} else {
		if (found < 0)
			return 0;
		// With 5 entries and found at 1, the three entries from index 2 on move down by one. For
		// the last entry nothing moves.
		std::memmove(&list.entry[found], &list.entry[found + 1],
			     static_cast<std::size_t>(list.count - found - 1) * sizeof list.entry[0]);
		list.count--;
	}
	if (VEXOAutoPowerConfSet(kind, list.count, list.entry) < 0) {
		VLOG_ERR("VEXOAutoPowerConfSet failed. num:[%d] " VERR_FMT, list.count, VERR_ARGS);
		return -1;
	}
	return 1;
}

// Works from what the file holds now, so it has to run after the write. If the hardware step or
// the read fails, the crontab lines are left as they were.
int vexoautopower_sync(void)
{
	if (VEXOAutoPowerOnSet() != 0) {
		VLOG_ERR("set auto poweron failed. " VERR_FMT, VERR_ARGS);
		return -1;
	}
	VEXO_POWER_SCHED_ENTRY off[VEXO_POWER_SCHED_MAX];
	const int n = VEXOAutoPowerConfGet(VEXO_POWER_SCHED_OFF, VEXO_POWER_SCHED_MAX, off);
	if (n < 0) {
		VLOG_ERR("get auto power off failed. " VERR_FMT, VERR_ARGS);
		return -1;
	}
	bool ok = true;
	// Goes on while a call returns 1. A result of 0 ends the loop normally; a negative one clears
	// ok, which skips every later crontab step.
	for (int i = 0; i < kMaxLineRemovals; i++) {
		const int rc = VLIBCFileSetLine(VEXO_CRONTAB, kPowerOffCheck, nullptr, 0);
		if (rc < 0) {
			VLOG_ERR("Failed to remove line in crontab (0x%x)", VLIBCErrGet());
			ok = false;
		}
		if (rc != 1)
			break;
	}
	if (ok && VEXOCrontabLineUpdate(kPowerOffCheck, nullptr, 1) != 0) {
		VLOG_ERR("Failed to kill crontab task (0x%x)", VLIBCErrGet());
		ok = false;
	}
	for (int i = 0; ok && i < n; i++) {
		// A disabled entry stays in the schedule file but gets no crontab line.
		if (!off[i].enabled)
			continue;
		VEXOSCHEDULE s{off[i].weekdays, off[i].hour, 0, off[i].hour, off[i].minute, 0, ""};
		std::snprintf(s.command, sizeof s.command, "%s", kPowerOffCheck);
		if (VEXOScheduleSet(&s, 1) != 0) {
			VLOG_ERR("VEXOScheduleSet Error %d", VLIBCErrGet());
			ok = false;
		}
	}
	if (!ok) {
		VLOG_ERR("Set Power Off Schedule ERROR! " VERR_FMT, VERR_ARGS);
		return -1;
	}
	return 0;
}

int vexoautopower_create(VEXO_SCHED_TASK *task)
{
	VCHECK_ARG(NULL != task, -1);
	VEXO_POWER_SCHED_ENTRY e;
	if (vexoautopower_entry_from_task(task, &e) != 0) {
		VLOG_ERR("convert task from power schedule failed. " VERR_FMT, VERR_ARGS);
		return -1;
	}
	int kind;
	// The list is chosen by the exact texts "poweron" and "poweroff", the same ones
	// vexoautopower_task_from_entry writes.
	const std::string args(task->szAppArgs, vexo::sched::field_length(task->szAppArgs, sizeof task->szAppArgs));
	if (args == "poweron") {
		kind = VEXO_POWER_SCHED_ON;
	} else if (args == "poweroff") {
		kind = VEXO_POWER_SCHED_OFF;
	} else {
		VERR(VLIBC_ERR_BAD_PARAM);
		VLOG_ERR("Invalid app args for power [%s]", args.c_str());
		return -1;
	}
	const int32_t id = vexoautopower_id_compose(kind, &e);
	if (id < 0) {
		VERR(VLIBC_ERR_BAD_PARAM);
		VLOG_ERR("wired id in transform [%ld] ", static_cast<long>(id));
		return -1;
	}
	// Any id the caller set is replaced. If an entry with the same content exists, the write finds
	// it under this id and overwrites it, so no second one is added.
	task->id = id;
	if (task->szName[0] == '\0')
		vexo::sched::set_field(task->szName, "Power task");
	return vexo::sched::write_and_sync(vexoautopower_conf_write, vexoautopower_sync, id, task, "sync power hw failed.",
					   VEXO_SRC_FILE, __LINE__) < 0
		       ? -1
		       : 0;
}

// The task's id must still be the one from before the change, as it selects both the list and the
// entry to replace. The app arguments are not read, so an edit cannot turn a power-on into a
// power-off. An id in range without an entry leads to an append.
int vexoautopower_edit(VEXO_SCHED_TASK *task)
{
	VCHECK_ARG(NULL != task, -1);
	return vexo::sched::write_and_sync(vexoautopower_conf_write, vexoautopower_sync, task->id, task,
					   "sync hw autopower failed.", VEXO_SRC_FILE, __LINE__) < 0
		       ? -1
		       : 0;
}

// The null task is what makes vexoautopower_conf_write remove. Unlike create and edit, this hands
// on the result of write_and_sync as it is.
int vexoautopower_remove(int id)
{
	return vexo::sched::write_and_sync(vexoautopower_conf_write, vexoautopower_sync, id, nullptr, "sync power hw failed.",
					   VEXO_SRC_FILE, __LINE__);
}

int vexoautopower_get_default(VEXO_SCHED_TASK *task)
{
	VCHECK_ARG(NULL != task, -1);
	return vexo::sched::defaults_from_pairs(task, "Power", "#schedule:power_on_off#", VEXO_SRC_FILE, __LINE__);
}

int vexoautopower_list(VEXO_SCHED_TASK **ppList, int (*filter)(VEXO_SCHED_TASK *task))
{
	VCHECK_ARG(NULL != ppList, -1);
	// The kinds serve as indexes here, so they must be 0 and 1.
	PowerList lists[2];
	for (int kind : {VEXO_POWER_SCHED_ON, VEXO_POWER_SCHED_OFF})
		if (!lists[kind].read(kind))
			return -1;
	TaskList chain;
	int count = 0;
	for (int kind : {VEXO_POWER_SCHED_ON, VEXO_POWER_SCHED_OFF})
		for (int i = 0; i < lists[kind].count; i++) {
			const VEXO_POWER_SCHED_ENTRY &e = lists[kind].entry[i];
			// The holder frees the task on each early return below, until release hands it to the
			// chain.
			std::unique_ptr<VEXO_SCHED_TASK, decltype(&std::free)> task(
				static_cast<VEXO_SCHED_TASK *>(std::calloc(1, sizeof(VEXO_SCHED_TASK))), &std::free);
			if (!task) {
				VLOG_ERR("malloc VEXO_SCHED_TASK failed.");
				VERR(VLIBC_ERR_NO_MEMORY);
				return -1;
			}
			if (vexoautopower_get_default(task.get()) != 0) {
				VLOG_ERR("Get default failed. " VERR_FMT, VERR_ARGS);
				return -1;
			}
			std::snprintf(task->szName, sizeof task->szName, "Power%s task %d", kind_word(kind, true), i);
			task->id = vexoautopower_id_compose(kind, &e);
			if (task->id < 0) {
				VLOG_ERR("vexoautopower_get_from_psched failed.");
				return -1;
			}
			vexoautopower_task_from_entry(task.get(), kind, &e);
			if (VEXOSchedTaskNextTriggerTimeUpdate(task.get()) != 0) {
				VLOG_ERR("Get task from Power schedule failed. ");
				return -1;
			}
			count += chain.offer(task.release(), filter) ? 1 : 0;
		}
	// Reached only once every entry has been converted, so a failure leaves the caller's list
	// untouched.
	chain.append_to(ppList);
	return count;
}

int vexoautopower_get_by_id(int id, VEXO_SCHED_TASK *task)
{
	VCHECK_ARG(NULL != task, -1);
	// Set before the lookup, so the task carries the backend even when no entry is found.
	task->backend = VEXO_SCHED_BACKEND_AUTOPOWER;
	int kind;
	PowerList list;
	const int read = list.read_of_id(id, kind);
	if (read <= 0)
		return read;
	for (int i = 0; i < list.count; i++) {
		const int32_t entryId = vexoautopower_id_compose(kind, &list.entry[i]);
		// Unlike in vexoautopower_conf_write, an entry that fits no id fails the whole lookup if
		// it comes before the match.
		if (entryId < 0) {
			VERR(VLIBC_ERR_MALFORMED);
			VLOG_ERR("transform power schedule to id failed. ");
			return -1;
		}
		if (entryId != id)
			continue;
		// The defaults go first because they would overwrite the entry's values; the trigger time
		// comes last, once days and hour are set.
		if (vexoautopower_get_default(task) != 0) {
			VLOG_ERR("Get default failed. " VERR_FMT, VERR_ARGS);
			return -1;
		}
		std::snprintf(task->szName, sizeof task->szName, "Power%s %d", kind_word(kind, false), i);
		task->id = id;
		vexoautopower_task_from_entry(task, kind, &list.entry[i]);
		if (VEXOSchedTaskNextTriggerTimeUpdate(task) != 0) {
			VLOG_ERR("Failed to obtain next trigger time. id:[%ld]. " VERR_FMT, static_cast<long>(id), VERR_ARGS);
			return -1;
		}
		return 1;
	}
	return 0;
}

int vexoautopower_run(const VEXO_SCHED_TASK *task, int *pStatusCode, char *szComment, int cbComment)
{
	VCHECK_ARG(NULL != task, -1);
	VCHECK_ARG(NULL != pStatusCode, -1);
	VCHECK_ARG(NULL != szComment, -1);
	VCHECK_ARG(0 < cbComment, -1);
	// Leaves an empty comment for a power-on task, which returns before run_status.
	szComment[0] = '\0';
	// Only a power-off task runs anything, and then only the check: it never switches power
	// itself.
	if (std::strncmp(task->szAppArgs, "poweroff", sizeof task->szAppArgs) != 0) {
		*pStatusCode = VEXO_SCHED_RUN_OK;
		return 0;
	}
	// The check's outcome is reported through pStatusCode and szComment; the return value stays 0
	// even when the check fails.
	vexo::sched::run_status(std::system(kPowerOffCheck), pStatusCode, szComment, cbComment);
	return 0;
}

int vexoautopower_init(const char *name, VEXO_SCHED_BACKEND *backend)
{
	// The values go by position, so their order must follow the fields of the record.
	static const VEXO_SCHED_BACKEND kOps = {
		VEXO_SCHED_BACKEND_AUTOPOWER, kName, vexoautopower_sync, vexoautopower_create, vexoautopower_edit,
		vexoautopower_remove, vexoautopower_get_default, vexoautopower_owns_id, vexoautopower_get_by_id,
		vexoautopower_run, vexoautopower_list,
	};
	return vexo::sched::fill_backend(name, kOps, backend, VEXO_SRC_FILE, __LINE__);
}

} // extern "C"
