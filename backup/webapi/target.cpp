#include "handlers.h"
#include "pending.h"

WEBAPI_PENDING(TargetCreate_v1, true, "repo_id", "name", "source")
WEBAPI_PENDING(TargetSet_v1, true, "repo_id", "target_id")
WEBAPI_PENDING(TargetDelete_v1, true, "repo_id", "target_id")
WEBAPI_PENDING(TargetFind_v1, true, "transfer_type", "target_type")
WEBAPI_PENDING(TargetGetCandidateDir_v1, false)
WEBAPI_PENDING(TargetGetProperty_v1, false, "repo_id", "target_id")
WEBAPI_PENDING(TargetSpaceGet_v1, false, "repo_id", "target_id")
WEBAPI_PENDING(TargetGetOwner_v1, false, "repo_id", "target_id")
WEBAPI_PENDING(TargetSetOwner_v1, false, "repo_id", "target_id", "owner_id")
WEBAPI_PENDING(TargetPrivilegedUserList_v1, false, "repo_id", "privileged_user", "type", "target_id")
WEBAPI_PENDING(TargetPrivilegedUserAdd_v1, false, "repo_id", "user_id", "target_id")
WEBAPI_PENDING(TargetPrivilegedUserDel_v1, false, "repo_id", "user_list", "target_id")
WEBAPI_PENDING(TargetFolderList_v1, false)
