/*
 * Closes the index if there is one, then frees the handle; null is accepted.
 */
#include <cstdlib>

#include "vexosdk/user.h"

extern "C" void VEXOUserSecretDbClose(VEXO_USER_SECRET_DB *pDb)
{
	if (!pDb)
		return;
	if (pDb->pdbSmb)
		VLIBCBdbClose(pDb->pdbSmb);
	std::free(pDb);
}
