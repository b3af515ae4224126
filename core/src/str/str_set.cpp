/*
 * Formats into the caller's buffer or a new one. The buffer must come from malloc(), since it may
 * be moved, or freed on failure; only the returned pointer is valid afterwards.
 */
#include "str_internal.h"
#include "vexo/guard.hpp"
#include "vexo/va_list.hpp"
#include "vexocore/diag.h"

extern "C" char *VLIBCStrSet(char *szBuf, int *pcbBuf, int *pcchOut, const char *format, ...)
{
	VCHECK_ARG(((void *)0) != format, nullptr);
	VCHECK_PARAM(szBuf == nullptr || (pcbBuf != nullptr && *pcbBuf > 0), nullptr);

	vexo::VaList args;
	va_start(args.ap, format);
	return vexo::guard<char *>(nullptr, [&] { return vexo::str::format_into(szBuf, pcbBuf, pcchOut, format, args.ap); });
}
