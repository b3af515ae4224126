// Scheduled tasks of the built-in applications as JSON, one row per task. The restore never
// makes a task from a backup: the command, its owner and the application's arguments of a row
// would run as root on this system. A row only gives its schedule (type, days, times, enabled)
// to the task of the same id that the same application already has here; every other row is
// logged and left out.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "util/sqlite.hpp"
#include "util/task_json.hpp"
#include "service/service_int.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_service.h"
#include "vexobackup/confbkp_sql.h"
#include "vexocore/error.h"
#include "vexoos/sched.h"
#include "vexoschedgetter.h"
#include "vexoschedsetter.h"
#include "vexoscheduler/backend.h"
#include "vexoscheduler/list.h"
#include "service_record.hpp"

namespace {

constexpr int kJsonSize = 81920;

struct TaskFree {
	void operator()(VEXO_SCHED_TASK *task) const { VEXOSchedTaskFree(task); }
};
using TaskPtr = std::unique_ptr<VEXO_SCHED_TASK, TaskFree>;

bool parse_id(const char *text, long *id)
{
	if (!text || !*text)
		return false;
	char *end = nullptr;
	*id = std::strtol(text, &end, 10);
	return *end == '\0';
}

// The row's task, read from its JSON without storing it; null when the JSON is no task of a
// built-in application.
TaskPtr built_in_task(const char *json)
{
	TaskPtr task(static_cast<VEXO_SCHED_TASK *>(std::calloc(1, sizeof(VEXO_SCHED_TASK))));
	if (!task)
		throw std::bad_alloc();
	if (!vexo::confbkp::task_from_json(json, task.get()) || !VEXOSchedTaskIsBuildInApp(task.get()))
		task.reset();
	return task;
}

// The task of id on this system when it belongs to the application app, else null.
TaskPtr own_task(long id, const char *app)
{
	if (id <= 0 || id > INT_MAX)
		return nullptr;
	TaskPtr task(VEXOSchedTaskAlloc());
	if (!task || VEXOSchedTaskLoad(static_cast<int>(id), task.get()) != 0 ||
	    !VEXOSchedTaskIsBuildInApp(task.get()) || std::strcmp(task->szApp, app) != 0)
		return nullptr;
	return task;
}

// Gives task the schedule of from: its type, week days, start date, run times and whether it
// is enabled. Nothing else of from reaches it.
void take_schedule(const VEXO_SCHED_TASK &from, VEXO_SCHED_TASK *task)
{
	static const struct {
		int (*is)(int *, const VEXO_SCHED_TASK *);
		int (*set)(VEXO_SCHED_TASK *);
	} kTypes[] = {
		{VEXOSchedCTaskIsTypeOnce, VEXOSchedCTaskSetTypeOnce},
		{VEXOSchedCTaskIsTypeDaily, VEXOSchedCTaskSetTypeDaily},
		{VEXOSchedCTaskIsTypeWeekly, VEXOSchedCTaskSetTypeWeekly},
		{VEXOSchedCTaskIsTypeMonthly, VEXOSchedCTaskSetTypeMonthly},
		{VEXOSchedCTaskIsTypeYearly, VEXOSchedCTaskSetTypeYearly},
	};
	static const struct {
		int (*get)(uint32_t *, const VEXO_SCHED_TASK *);
		int (*set)(VEXO_SCHED_TASK *, uint32_t);
	} kNumbers[] = {
		{VEXOSchedCTaskGetStartYear, VEXOSchedCTaskSetStartYear},
		{VEXOSchedCTaskGetStartMonth, VEXOSchedCTaskSetStartMonth},
		{VEXOSchedCTaskGetStartDay, VEXOSchedCTaskSetStartDay},
		{VEXOSchedCTaskGetRunHour, VEXOSchedCTaskSetRunHour},
		{VEXOSchedCTaskGetRunMin, VEXOSchedCTaskSetRunMin},
		{VEXOSchedCTaskGetRepeatHour, VEXOSchedCTaskSetRepeatHour},
		{VEXOSchedCTaskGetLastWorkHour, VEXOSchedCTaskSetLastWorkHour},
	};
	for (const auto &type : kTypes) {
		int is = 0;
		if (type.is(&is, &from) == 0 && is)
			type.set(task);
	}
	for (const auto &number : kNumbers) {
		uint32_t value = 0;
		if (number.get(&value, &from) == 0)
			number.set(task, value);
	}
	char week[8];
	if (VEXOSchedCTaskGetWeek(week, sizeof week, &from) == 0)
		VEXOSchedCTaskSetWeek(task, week);
	int enabled = 0;
	if (VEXOSchedCTaskIsEnabled(&enabled, &from) == 0)
		VEXOSchedCTaskSetEnabled(task, enabled);
}

} // namespace

extern "C" int VEXOConfbkpSchedulerExport(VEXO_CONFBKP *pConfbkp)
{
	CONFBKP_NEED_DB(pConfbkp, "Bad parameter");
	return vexo::guard(-1, [&] {
		VEXO_SCHED_TASK *list = nullptr;
		const int n = VEXOSchedTaskListGet(&list, nullptr);
		if (n < 0) {
			CONFBKP_ERR("Enum scheduler task failed!");
			VEXOSchedTaskListFree(&list);
			return -1;
		}
		struct ListOwner {
			VEXO_SCHED_TASK **p;
			~ListOwner() { VEXOSchedTaskListFree(p); }
		} owner{&list};
		std::vector<char> json(kJsonSize);
		for (VEXO_SCHED_TASK *task = list; task; task = VEXOSchedTaskNext(task)) {
			int id = -1;
			if (VEXOSchedCTaskGetID(&id, task) != 0) {
				CONFBKP_ERR("get task id failed");
				continue;
			}
			if (!VEXOSchedTaskIsBuildInApp(task))
				continue;
			if (VEXOSchedTaskConvertToJson(task, json.data(), kJsonSize) < 0) {
				CONFBKP_ERR("scheduler task to json failed, task=%ld", static_cast<long>(id));
				continue;
			}
			bool failed = false;
			if (!json[0]) {
				CONFBKP_ERR("Bad parameter");
				failed = true;
			} else if (CONFBKP_SQL_RUN(pConfbkp, "insert into confbkp_scheduler_table values(?, ?);",
						   std::to_string(id), json.data()) != 0) {
				failed = true;
			}
			if (failed) {
				CONFBKP_ERR("SchedulerInfoInsertDB fail");
				return -1;
			}
		}
		return 0;
	});
}

extern "C" int VEXOConfbkpSchedulerImport(VEXO_CONFBKP *pConfbkp)
{
	CONFBKP_NEED_DB(pConfbkp, "Bad parameter");
	return vexo::guard(-1, [&] {
		return vexo::confbkp::each_row(pConfbkp, "SELECT * FROM 'confbkp_scheduler_table' order by id;",
					       [&](char **t, int rows, int cols, int i) {
			long id = 0;
			const char *json = ConfBkpDBGetValue(t, rows, cols, i, "json_config");
			bool bad = true;
			if (!parse_id(ConfBkpDBGetValue(t, rows, cols, i, "id"), &id))
				CONFBKP_ERR("cannot get scheduler task id!, row=%d", i);
			else if (!json)
				CONFBKP_ERR("cannot get json_config!, row=%d", i);
			else
				bad = false;
			if (bad) {
				CONFBKP_ERR("ParseQueryResult fail, i=[%d]", i);
				return -1;
			}
			if (id < 0 || !*json)
				return 0;
			const auto backed_up = built_in_task(json);
			if (!backed_up) {
				CONFBKP_ERR("not a task of a built-in application, skipped, id=[%ld]", id);
				return 0;
			}
			TaskPtr task = own_task(id, backed_up->szApp);
			if (!task) {
				CONFBKP_ERR("no task [%ld] of application [%s] on this system, skipped", id, backed_up->szApp);
				return 0;
			}
			take_schedule(*backed_up, task.get());
			if (VEXOSchedTaskSave(task.get()) < 0)
				CONFBKP_ERR("Save config failed, id=[%ld], json=[%s]", id, json);
			return 0;
		});
	});
}

namespace {

constexpr vexo::confbkp::ConfbkpService kScheduler = {
	.key = "scheduler",
	.text = "confbackup:confbkp_task_scheduler",
	.rank = 190,
	.exportFn = VEXOConfbkpSchedulerExport,
	.importFn = VEXOConfbkpSchedulerImport,
	.logEvent = 0x12100126,
	.importRank = 170,
	.tree = vexo::confbkp::TreeGroup::Other,
};
CONFBKP_SERVICE(kScheduler);

} // namespace
