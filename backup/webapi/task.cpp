#include "handlers.h"
#include "pending.h"

WEBAPI_PENDING(TaskList_v1, false)
WEBAPI_PENDING(TaskDelete_v1, true, "task_id_list")
WEBAPI_PENDING(TaskBackup_v1, true, "task_id")
WEBAPI_PENDING(TaskRelink_v1, true, "repo_id", "target_id")
WEBAPI_PENDING(TaskCancel_v1, true, "task_id")
WEBAPI_PENDING(DataTaskCreate_v1, true, "name", "repo_id")
WEBAPI_PENDING(DataTaskSet_v1, true, "task_id")
WEBAPI_PENDING(DataTaskGet_v1, false, "task_id")
