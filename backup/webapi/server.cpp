#include "handlers.h"
#include "pending.h"

WEBAPI_PENDING(HostServerEnum_v1, true)
