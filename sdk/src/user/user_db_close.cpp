/*
 * Closes whichever of the four indexes are open, then frees the handle; null is accepted.
 */
#include <cstdlib>
#include <initializer_list>

#include "vexosdk/user.h"

extern "C" void VEXOUserDbClose(VEXO_USER_DB *pDb)
{
	if (!pDb)
		return;
	for (VLIBBDB *db : {pDb->pdbName, pDb->pdbMisc, pDb->pdbUid, pDb->pdbShadow})
		if (db)
			VLIBCBdbClose(db);
	std::free(pDb);
}
