#include "handlers.h"
#include "pending.h"

WEBAPI_PENDING(LogList_v1, false, "offset", "limit")
