/*
 * Gives the count of VLIBCSzHashPairCount, but checks null through VCHECK_PARAM.
 */
#include "vexocore/diag.h"
#include "vexocore/szhash.h"

extern "C" int VLIBCSzHashPairNum(const VLIBSZHASH *pHash)
{
	VCHECK_PARAM(pHash != nullptr, -1);
	return pHash->nPair;
}
