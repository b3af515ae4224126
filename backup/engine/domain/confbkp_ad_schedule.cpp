// The scheduled task that refreshes the domain's users and groups: found by its command, kept in
// the backup as its JSON and made again from it.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <json/reader.h>
#include <json/value.h>

#include "util/task_json.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_domain.h"
#include "vexobackup/confbkp_util.h"
#include "vexocore/error.h"
#include "vexocore/szhash.h"
#include "vexoos/sched.h"
#include "vexoschedgetter.h"
#include "vexoscheduler/backend.h"
#include "vexoscheduler/list.h"
#include "vexoscheduler/parm.h"

namespace {

constexpr int kJsonSize = 81920;

int is_update_task(VEXO_SCHED_TASK *task)
{
	char command[1024] = "";
	if (VEXOSchedCTaskGetCommand(command, sizeof command, task) != 0) {
		CONFBKP_ERR("get task command failed. " VERR_FMT, VERR_ARGS);
		return 0;
	}
	return std::strcmp(command, CONFBKP_AD_UPDATE_CMD) == 0 ? 1 : 0;
}

// The id of the first domain update task; -1 when there is none or the list cannot be read.
int update_task_id()
{
	VEXO_SCHED_TASK *list = nullptr;
	if (VEXOSchedTaskListGet(&list, is_update_task) < 0) {
		CONFBKP_ERR("Get domain schedule task list failed. " VERR_FMT, VERR_ARGS);
		return -1;
	}
	int id = -1;
	if (list && VEXOSchedCTaskGetID(&id, list) != 0) {
		CONFBKP_ERR("Get domain schedule task id failed. " VERR_FMT, VERR_ARGS);
		id = -1;
	}
	VEXOSchedTaskListFree(&list);
	return id;
}

// The command of a task's JSON; false when the JSON is no task.
bool json_command(const char *json, std::string &command)
{
	std::unique_ptr<VEXO_SCHED_TASK, decltype(&std::free)> task(
		static_cast<VEXO_SCHED_TASK *>(std::calloc(1, sizeof(VEXO_SCHED_TASK))), &std::free);
	if (!task || !vexo::confbkp::task_from_json(json, task.get()))
		return false;
	command = task->szCmd;
	return true;
}

} // namespace

extern "C" int VEXOConfbkpADScheduleGet(CONFBKP_AD *pAd)
{
	if (!pAd) {
		CONFBKP_ERR("Bad parameter");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	return vexo::guard(-1, [&] {
		const int id = update_task_id();
		std::string json;
		if (id >= 0) {
			std::unique_ptr<char[]> buf(new char[kJsonSize]());
			if (VEXOSchedTaskConvertToJsonById(id, buf.get(), kJsonSize) < 0) {
				CONFBKP_ERR("Get domain task schedule fail");
				return -1;
			}
			json = buf.get();
		}
		return ConfbkpStrDup(&pAd->szSchedule, json.c_str()) ? 0 : -1;
	});
}

extern "C" int VEXOConfbkpADScheduleRemove(void)
{
	return vexo::guard(-1, [&] {
		const int id = update_task_id();
		if (id < 0)
			return 0;
		if (VEXOSchedTaskRemove(id, 0) < 0) {
			CONFBKP_ERR("Failed to delete task [%ld]. " VERR_FMT, static_cast<long>(id), VERR_ARGS);
			return -1;
		}
		return 0;
	});
}

extern "C" int VEXOConfbkpADScheduleSet(const char *szJson)
{
	return vexo::guard(-1, [&] {
		if (VEXOConfbkpADScheduleRemove() != 0) {
			CONFBKP_ERR("Failed to remove domain schedule");
			return -1;
		}
		if (!szJson || !*szJson)
			return 0;
		// The task runs as root: only the domain update itself is made again from a backup.
		std::string command;
		if (!json_command(szJson, command) || command != CONFBKP_AD_UPDATE_CMD) {
			CONFBKP_ERR("The domain schedule of the backup runs another command: not restored");
			return 0;
		}
		if (VEXOSchedTaskSaveFromJson(szJson, 1) < 0) {
			CONFBKP_ERR("Failed to create new domain schedule");
			return -1;
		}
		return 0;
	});
}
