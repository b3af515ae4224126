// Shared internals of the string functions.
#pragma once

#include <cstdarg>

#include "vexocore/str.h"

namespace vexo::str {

// Pushes the tokens of a copy of sz split by strsep() onto *ppList, empty ones only when
// bKeepEmpty. The number pushed, or -1.
int split(const char *sz, const char *szDelims, VLIBSZLIST **ppList, bool bKeepEmpty);

// Formats into szBuf (a new 256-byte buffer when NULL; else *pcbBuf bytes), growing it until
// the text fits. The buffer, or NULL with the buffer freed.
char *format_into(char *szBuf, int *pcbBuf, int *pcchOut, const char *format, va_list ap);

} // namespace vexo::str
