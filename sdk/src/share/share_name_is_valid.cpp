#include <cstring>

#include "share/share_internal.h"

extern "C" int VEXOShareNameIsValid(const char *name)
{
	if (!name || !*name || name[0] == ' ' || name[0] == '-')
		return 0;
	const std::size_t n = std::strlen(name);
	if (name[n - 1] == ' ')
		return 0;
	int chars = 0;
	for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; p++) {
		if ((*p & 0xC0) != 0x80)
			chars++; // a character begins at every byte but a continuation byte
		if (*p >= 0x80)
			continue;
		const bool ok = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
				*p == ' ' || *p == '-' || *p == '.' || *p == '_';
		if (!ok)
			return 0;
	}
	return chars <= 32 ? 1 : 0;
}
