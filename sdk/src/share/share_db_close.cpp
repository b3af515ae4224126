/*
 * Closes the database and frees the handle with its cursor buffers.
 */
#include <cstdlib>

#include "share/share_internal.h"

extern "C" void VEXOShareDBClose(VEXOSHAREDB *db)
{
	if (!db)
		return;
	VLIBCBdbClose(db->pDb);
	VLIBCBdbFree(db->pKey);
	VLIBCBdbFree(db->pValue);
	std::free(db);
}
