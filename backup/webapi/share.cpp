#include "handlers.h"
#include "pending.h"

WEBAPI_PENDING(ShareRestoreList_v1, false)
