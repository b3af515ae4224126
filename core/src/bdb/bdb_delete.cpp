/*
 * Removes the record of one key; a missing key and a database failure both return -1 and differ in
 * the error recorded.
 */
#include "bdb_internal.h"
#include "vexo/guard.hpp"

extern "C" int VLIBCBdbDelete(VLIBBDB *pDb, const void *key, int cbKey)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(NULL != pDb, -1);
		VCHECK_ARG(NULL != key, -1);
		VCHECK_ARG(0 <= cbKey, -1);

		DBT k{const_cast<void *>(key), static_cast<size_t>(cbKey)};
		int rc = pDb->db->del(pDb->db, &k, 0);
		// A result of 1 means the key was absent, which is no failed call, so errno is not
		// consulted.
		if (rc == 1) {
			VERR(VLIBC_ERR_NOT_FOUND);
			return -1;
		}
		if (rc != 0) {
			VBDB_CALL_FAILED("del", vexo::bdb::Call::Del, errno);
			return -1;
		}
		return 0;
	});
}
