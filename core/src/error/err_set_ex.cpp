/*
 * Records a code with its position; only the file pointer is kept, so the string must outlive it.
 */
#include "err_internal.h"
#include "vexocore/error.h"

extern "C" void VLIBCErrSetEx(int code, const char *file, int line)
{
	vexo::err::g_state = {code, file, line};
}
