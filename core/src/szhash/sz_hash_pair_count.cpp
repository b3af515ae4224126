/*
 * Reports the live pairs, removed ones excluded, or -1 for null.
 */
#include "vexocore/szhash.h"

extern "C" int VLIBCSzHashPairCount(const VLIBSZHASH *pHash)
{
	return pHash != nullptr ? pHash->nPair : -1;
}
