/*
 * Looks up one key and passes its value out through copy_out; not found and a failed read both
 * return -1 but record different errors.
 */
#include "bdb_internal.h"
#include "vexo/guard.hpp"

extern "C" int VLIBCBdbGet(VLIBBDB *pDb, const void *key, int cbKey, void **ppValue, int *pcbValue)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(NULL != pDb, -1);
		VCHECK_ARG(NULL != key, -1);
		VCHECK_ARG(0 <= cbKey, -1);
		VCHECK_ARG(NULL != ppValue, -1);
		VCHECK_ARG(NULL != pcbValue, -1);

		DBT k{const_cast<void *>(key), static_cast<size_t>(cbKey)};
		DBT d{};
		int rc = pDb->db->get(pDb->db, &k, &d, 0);
		if (rc == 1) {
			VERR(VLIBC_ERR_NOT_FOUND);
			return -1;
		}
		if (rc != 0) {
			VBDB_CALL_FAILED("get", vexo::bdb::Call::Get, errno);
			return -1;
		}
		// d.data points to memory the database owns and may reuse, so the caller gets a buffer of
		// its own to free.
		return vexo::bdb::copy_out(ppValue, pcbValue, d, true);
	});
}
