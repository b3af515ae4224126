#include "handlers.h"
#include "pending.h"

WEBAPI_PENDING(VersionList_v2, false)
WEBAPI_PENDING(VersionCreate_v1, false, "repo_id", "target_id", "name")
WEBAPI_PENDING(VersionDelete_v1, false, "repo_id", "target_id", "version_id_list")
WEBAPI_PENDING(VersionListFolder_v1, false, "version_id", "path", "offset", "limit")
WEBAPI_PENDING(VersionSummary_v1, false, "target_id")
