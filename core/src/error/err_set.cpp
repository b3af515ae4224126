/*
 * Records a code without a position, clearing the file and line of an earlier error.
 */
#include "err_internal.h"
#include "vexocore/error.h"

extern "C" int VLIBCErrSet(int code)
{
	vexo::err::g_state = {code, nullptr, 0};
	return code;
}
