#include "handlers.h"
#include "pending.h"

WEBAPI_PENDING(NetworkBackupGet_v1, false)
WEBAPI_PENDING(NetworkBackupSet_v1, true)
WEBAPI_PENDING(ChronoBackupGet_v1, false)
WEBAPI_PENDING(ChronoBackupSet_v1, true)
WEBAPI_PENDING(VersionBackupGet_v1, false)
WEBAPI_PENDING(VersionBackupSet_v1, true)
