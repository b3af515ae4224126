/*
 * Stores the time as exactly four bytes, the size VLIBCBdbConfSyncTimeGet insists on.
 */
#include <cstdint>

#include "bdb_internal.h"

extern "C" int VLIBCBdbConfSyncTimeSet(VLIBBDB *pDb, int time)
{
	const std::int32_t value = time;
	return VLIBCBdbSet(pDb, vexo::bdb::kSyncTimeKey, vexo::bdb::kSyncTimeKeyLen, &value, sizeof(value));
}
