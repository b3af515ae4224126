#include <cstring>

#include "share/share_internal.h"
#include "vexocore/unicode.h"

extern "C" int VEXOShareNameIsValid(const char *name)
{
	if (!name || !*name || name[0] == ' ' || name[0] == '-')
		return 0;
	const std::size_t n = std::strlen(name);
	if (name[n - 1] == ' ')
		return 0;
	for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; p++) {
		if (*p >= 0x80)
			continue; // checked below, with the characters they form
		const bool ok = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
				*p == ' ' || *p == '-' || *p == '.' || *p == '_';
		if (!ok)
			return 0;
	}
	// Bytes above ASCII must form well-formed UTF-8 characters: no stray or missing continuation
	// bytes, no overlong forms (which would spell "." or "/" in other bytes), no surrogates and
	// nothing above U+10FFFF. The conversion refuses all of these (0x8000).
	const int chars = VLIBCUnicodeUTF8StrCountChar(name);
	return chars > 0 && chars <= 32 ? 1 : 0;
}
