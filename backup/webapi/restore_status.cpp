#include "handlers.h"
#include "pending.h"

WEBAPI_PENDING(RestoreCancel_v1, true)
WEBAPI_PENDING(RestoreStatus_v1, false)
