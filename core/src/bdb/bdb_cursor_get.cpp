/*
 * Runs cursor_step under the guard, so that an exception in it reaches an outermost C caller as
 * -1.
 */
#include "bdb_internal.h"
#include "vexo/guard.hpp"

extern "C" int VLIBCBdbCursorGet(VLIBBDB *pDb, int bSkipHash, void **ppKey, int *pcbKey, void **ppValue,
				 int *pcbValue)
{
	return vexo::guard(-1, [&] {
		return vexo::bdb::cursor_step(pDb, bSkipHash, ppKey, pcbKey, ppValue, pcbValue, true, VEXO_SRC_FILE);
	});
}
