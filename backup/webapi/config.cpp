/*
 * Passes the configuration backup and restore handlers to WEBAPI_PENDING, each with false, under
 * the same names that config_backup.cpp and config_restore.cpp define with WEBAPI_DEFINE_HANDLER.
 */
#include "handlers.h"
#include "pending.h"

WEBAPI_PENDING(ConfigBackupList_v1, false)
WEBAPI_PENDING(ConfigBackupStart_v1, false)
WEBAPI_PENDING(ConfigBackupStatus_v1, false)
WEBAPI_PENDING(ConfigBackupDownload_v1, false)
WEBAPI_PENDING(ConfigRestoreUpload_v1, false)
WEBAPI_PENDING(ConfigRestoreList_v1, false)
WEBAPI_PENDING(ConfigRestoreList_v2, false)
WEBAPI_PENDING(ConfigRestoreDelete_v1, false)
WEBAPI_PENDING(ConfigRestoreListConflict_v1, false)
WEBAPI_PENDING(ConfigRestoreCheck_v1, false)
WEBAPI_PENDING(ConfigRestoreStart_v1, false)
WEBAPI_PENDING(ConfigRestoreStatus_v1, false)
