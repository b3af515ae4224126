// Scheduled tasks of the built-in applications as JSON, one row per task. Every task restored
// runs as root, so only a row that reads as a built-in application's task (the only kind the
// export writes) is made again; any other is logged and left out.
#include <cstdlib>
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
#include "vexoscheduler/backend.h"
#include "vexoscheduler/list.h"

namespace {

constexpr int kJsonSize = 81920;

bool parse_id(const char *text, long *id)
{
	if (!text || !*text)
		return false;
	char *end = nullptr;
	*id = std::strtol(text, &end, 10);
	return *end == '\0';
}

// Whether the JSON is the task of a built-in application.
bool built_in_task(const char *json)
{
	std::unique_ptr<VEXO_SCHED_TASK, decltype(&std::free)> task(
		static_cast<VEXO_SCHED_TASK *>(std::calloc(1, sizeof(VEXO_SCHED_TASK))), &std::free);
	if (!task)
		throw std::bad_alloc();
	return vexo::confbkp::task_from_json(json, task.get()) && VEXOSchedTaskIsBuildInApp(task.get());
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
			if (!built_in_task(json))
				CONFBKP_ERR("not a task of a built-in application, skipped, id=[%ld]", id);
			else if (VEXOSchedTaskSaveFromJson(json, 0) < 0)
				CONFBKP_ERR("Save config failed, id=[%ld], json=[%s]", id, json);
			return 0;
		});
	});
}
