#include "bdb_internal.h"
#include "vexo/guard.hpp"

extern "C" int VLIBCBdbClose(VLIBBDB *pDb)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(NULL != pDb, -1);
		int rc = 0;
		// The close writes the cached pages: its failure means the file lacks changes, which the
		// caller must learn. The handle is freed either way.
		if (pDb->db != nullptr && pDb->db->close(pDb->db) != 0) {
			VBDB_CALL_FAILED("close", vexo::bdb::Call::Close, errno);
			rc = -1;
		}
		delete pDb;
		return rc;
	});
}
