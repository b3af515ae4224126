/*
 * Copies text with a backslash before each double quote, backslash and closing bracket, as syslog
 * structured data values need. The caller frees the copy.
 */
#include <cstdlib>
#include <cstring>

#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexosdk/log.h"

extern "C" char *VEXOLogEscapeQuote(const char *text)
{
	if (!text)
		return nullptr;
	const size_t len = std::strlen(text);
	// Sized for every byte being escaped: a"b reserves 7 bytes and uses 5.
	char *out = static_cast<char *>(std::malloc(2 * len + 1));
	if (!out) {
		VERR(VLIBC_ERR_NO_MEMORY);
		return nullptr;
	}
	char *o = out;
	for (const char *p = text; *p; ++p) {
		if (*p == '"' || *p == '\\' || *p == ']')
			*o++ = '\\';
		*o++ = *p;
	}
	*o = '\0';
	return out;
}
