#include "handlers.h"
#include "pending.h"

WEBAPI_PENDING(LocalVolumeList_v1, false)
WEBAPI_PENDING(LocalShareList_v1, false)
WEBAPI_PENDING(S3BucketList_v1, false, "key", "secret")
WEBAPI_PENDING(S3BucketCreate_v1, true, "key", "secret", "transfer_type", "bucket")
WEBAPI_PENDING(S3RegionList_v1, false)
WEBAPI_PENDING(NetworkConnectList_v1, false, "dest", "account", "pwd", "connect_list")
