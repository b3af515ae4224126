/*
 * Stores one record: the value goes in scrambled, the key as it is, so that lookups and the "#"
 * test work on plain keys.
 */
#include <vector>

#include "bdb_internal.h"
#include "vexo/guard.hpp"

extern "C" int VLIBCBdbSet(VLIBBDB *pDb, const void *key, int cbKey, const void *value, int cbValue)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(NULL != pDb, -1);
		VCHECK_ARG(NULL != key, -1);
		VCHECK_ARG(0 <= cbKey, -1);
		VCHECK_ARG(0 <= cbValue, -1);
		VCHECK_ARG(NULL != value || 0 == cbValue, -1);

		// Scrambling goes into a copy, so the caller's value stays untouched; an empty value skips
		// it and is stored with size 0.
		std::vector<unsigned char> scrambled(static_cast<size_t>(cbValue));
		if (cbValue > 0 && vexo::bdb::scramble(value, cbValue, scrambled.data(), cbValue) != 0) {
			VERR(VLIBC_ERR_DB_WRITE);
			return -1;
		}

		DBT k{const_cast<void *>(key), static_cast<size_t>(cbKey)};
		// A bookkeeping record is kept once, also in a database with duplicate keys.
		if (vexo::bdb::is_bookkeeping(key, k.size) && pDb->db->del(pDb->db, &k, 0) == -1) {
			// del returns 1 for an absent key, which is no failure on the first store; only -1
			// ends the call, before put runs.
			VBDB_CALL_FAILED("del", vexo::bdb::Call::Del, errno);
			return -1;
		}
		DBT d{scrambled.data(), scrambled.size()};
		if (pDb->db->put(pDb->db, &k, &d, 0) != 0) {
			VBDB_CALL_FAILED("put", vexo::bdb::Call::Put, errno);
			return -1;
		}
		return 0;
	});
}
