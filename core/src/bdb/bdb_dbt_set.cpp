#include "bdb_internal.h"

extern "C" int VLIBCBdbDbtSet(DBT *pDbt, void *data, int size)
{
	VCHECK_PARAM(pDbt != nullptr && size >= 0, -1);
	pDbt->data = data;
	pDbt->size = static_cast<size_t>(size);
	return 0;
}
