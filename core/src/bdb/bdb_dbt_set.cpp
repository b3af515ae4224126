/*
 * Points the DBT at the caller's bytes without copying them, so they must outlive its use.
 */
#include "bdb_internal.h"
#include "vexo/guard.hpp"

extern "C" int VLIBCBdbDbtSet(DBT *pDbt, void *data, int size)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(pDbt != nullptr && size >= 0, -1);
		pDbt->data = data;
		pDbt->size = static_cast<size_t>(size);
		return 0;
	});
}
