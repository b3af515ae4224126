#include "handlers.h"
#include "pending.h"

WEBAPI_PENDING(AppGetIcon_v1, false)
WEBAPI_PENDING(AppBkpList_v1, false)
WEBAPI_PENDING(AppBkpList_v2, false)
WEBAPI_PENDING(AppBkpMysqlCheck_v1, false)
WEBAPI_PENDING(AppBackupSurveillanceCheck_v1, false)
WEBAPI_PENDING(AppRestoreList_v1, false)
WEBAPI_PENDING(AppRestoreList_v2, false)
WEBAPI_PENDING(AppRestoreListInstall_v1, false)
WEBAPI_PENDING(AppRestoreSurveillanceCheck_v1, false)
