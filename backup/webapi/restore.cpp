#include "handlers.h"
#include "pending.h"

WEBAPI_PENDING(Restore_v2, true)
WEBAPI_PENDING(RestoreCancel_v1, true)
WEBAPI_PENDING(RestoreStatus_v1, false)
