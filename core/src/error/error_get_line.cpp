/*
 * Returns the recorded source line, which is 0 at the start and after VLIBCErrSet.
 */
#include "err_internal.h"
#include "vexocore/error.h"

extern "C" int VLIBCErrorGetLine(void)
{
	return vexo::err::g_state.line;
}
