/*
 * Checks the arguments, then has share_store_path write the path of the share's queue file into
 * the caller's buffer. The result is the path's length, or -1 when a check or the lookup fails.
 */
#include "findex/findex_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexosdk/findex.h"

extern "C" int VEXOShareFindexQueuePathGet(const char *shareName, char *path, int size)
{
	return vexo::guard(-1, [&] {
		const char *szName = shareName;
		char *szOutQuenePath = path;
		const int cbOutLen = size;
		VCHECK_ARG(((void *)0) != szName, -1);
		VCHECK_ARG_TEXT_(VEXO_SRC_FILE, *szName != '\0', "((void *)0) != szName", -1); // empty alike
		VCHECK_ARG(((void *)0) != szOutQuenePath, -1);
		VCHECK_ARG(cbOutLen > 0, -1);
		return vexo::findex::share_store_path(szName, VEXO_FINDEX_QUEUE_NAME, szOutQuenePath, cbOutLen);
	});
}
