#include "handlers.h"
#include "pending.h"

WEBAPI_PENDING(RepoList_v1, false)
WEBAPI_PENDING(RepoDelete_v1, true, "repo_id_list")
WEBAPI_PENDING(RepositoryCreate_v1, true, "transfer_type", "target_type")
WEBAPI_PENDING(RepositoryGet_v1, false)
WEBAPI_PENDING(RepositorySet_v1, true, "repo_id")
WEBAPI_PENDING(RepositoryFind_v1, true, "connect_list")
WEBAPI_PENDING(RepositoryPermissionCheck_v1, false, "repo_id", "repo_action")
WEBAPI_PENDING(RepositoryPrivilegedUserList_v1, false, "repo_id", "privileged_user", "type")
WEBAPI_PENDING(RepositoryPrivilegedUserAdd_v1, false, "repo_id", "user_id")
WEBAPI_PENDING(RepositoryPrivilegedUserDel_v1, false, "repo_id", "user_list")
