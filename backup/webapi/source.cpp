#include "handlers.h"
#include "pending.h"

WEBAPI_PENDING(SourceFolderList_v1, false, "node")
