/*
 * Returns the code last recorded in the shared state; reading does not clear it.
 */
#include "err_internal.h"
#include "vexocore/error.h"

extern "C" int VLIBCErrGet(void)
{
	return vexo::err::g_state.code;
}
