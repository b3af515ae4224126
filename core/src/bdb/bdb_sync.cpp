/*
 * Flushes the database's cached changes to its file; a full disk and a read-only file system get
 * codes of their own.
 */
#include "bdb_internal.h"
#include "vexo/guard.hpp"

extern "C" int VLIBCBdbSync(VLIBBDB *pDb)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(NULL != pDb, -1);
		if (pDb->db->sync(pDb->db, 0) != 0) {
			VBDB_CALL_FAILED("sync", vexo::bdb::Call::Sync, errno);
			return -1;
		}
		return 0;
	});
}
