/*
 * Formats a text into a new heap buffer that grows until it fits; the caller must free the result.
 */
#include "str_internal.h"
#include "vexo/guard.hpp"
#include "vexo/va_list.hpp"
#include "vexocore/diag.h"

extern "C" char *VLIBCStrGet(const char *format, ...)
{
	VCHECK_ARG(((void *)0) != format, nullptr);

	vexo::VaList args;
	va_start(args.ap, format);
	return vexo::guard<char *>(nullptr, [&] { return vexo::str::format_into(nullptr, nullptr, nullptr, format, args.ap); });
}
