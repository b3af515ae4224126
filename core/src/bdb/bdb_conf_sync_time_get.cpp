/*
 * Fetches the stored sync time through VLIBCBdbGet and hands the buffer over, for the caller to
 * free, only when it holds exactly four bytes.
 */
#include <cstdint>
#include <cstdlib>

#include "bdb_internal.h"
#include "vexo/guard.hpp"

extern "C" int VLIBCBdbConfSyncTimeGet(VLIBBDB *pDb, void **ppValue)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(NULL != ppValue, -1);
		void *p = nullptr;
		int cb = 0;
		if (VLIBCBdbGet(pDb, vexo::bdb::kSyncTimeKey, vexo::bdb::kSyncTimeKeyLen, &p, &cb) != 0) {
			// p is still null when the get failed before setting it, which free accepts.
			std::free(p);
			return -1;
		}
		// Callers read a 4-byte integer from the buffer.
		if (cb != sizeof(std::int32_t)) {
			std::free(p);
			VERR(VLIBC_ERR_DB_READ);
			return -1;
		}
		*ppValue = p;
		return 0;
	});
}
