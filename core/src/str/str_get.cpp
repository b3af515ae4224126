#include "str_internal.h"
#include "vexocore/diag.h"

extern "C" char *VLIBCStrGet(const char *format, ...)
{
	VCHECK_ARG(((void *)0) != format, nullptr);

	va_list ap;
	va_start(ap, format);
	char *sz = vexo::str::format_into(nullptr, nullptr, nullptr, format, ap);
	va_end(ap);
	return sz;
}
