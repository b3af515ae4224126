/*
 * Closes whichever of the three databases are open, then frees the handle; null is accepted.
 */
#include <cstdlib>
#include <initializer_list>

#include "vexosdk/group.h"

extern "C" void VEXOGroupDbClose(VEXO_GROUP_DB *pDb)
{
	if (!pDb)
		return;
	for (VLIBBDB *db : {pDb->pdbName, pDb->pdbDesc, pDb->pdbId})
		if (db)
			VLIBCBdbClose(db);
	std::free(pDb);
}
