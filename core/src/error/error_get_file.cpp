/*
 * Returns the recorded source file, which is null at the start and after VLIBCErrSet.
 */
#include "err_internal.h"
#include "vexocore/error.h"

extern "C" const char *VLIBCErrorGetFile(void)
{
	return vexo::err::g_state.file;
}
