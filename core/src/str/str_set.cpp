#include "str_internal.h"
#include "vexocore/diag.h"

extern "C" char *VLIBCStrSet(char *szBuf, int *pcbBuf, int *pcchOut, const char *format, ...)
{
	VCHECK_ARG(((void *)0) != format, nullptr);
	VCHECK_PARAM(szBuf == nullptr || (pcbBuf != nullptr && *pcbBuf > 0), nullptr);

	va_list ap;
	va_start(ap, format);
	char *sz = vexo::str::format_into(szBuf, pcbBuf, pcchOut, format, ap);
	va_end(ap);
	return sz;
}
