/*
 * Compares the sync time stored in the database with the caller's: 1 when they differ, 0 when they
 * match, -1 when the stored one cannot be fetched.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vexo/guard.hpp"
#include "vexocore/bdb.h"

extern "C" int VLIBCBdbIsNeedToRebuild(VLIBBDB *pDb, int time)
{
	return vexo::guard(-1, [&] {
		void *p = nullptr;
		if (VLIBCBdbConfSyncTimeGet(pDb, &p) != 0)
			return -1;
		std::int32_t stored;
		std::memcpy(&stored, p, sizeof(stored));
		std::free(p);
		return stored != time ? 1 : 0;
	});
}
