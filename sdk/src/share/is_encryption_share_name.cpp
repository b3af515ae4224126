/*
 * Tells whether a name both starts and ends with "@": "@photo@" does, "@photo" does not, and a
 * lone "@" counts as both.
 */
#include <cstring>

#include "share/share_internal.h"

extern "C" int IsEncryptionShareName(const char *name)
{
	if (!name || name[0] != '@')
		return 0;
	// Not null, since the first character is already known to be "@".
	const char *last = std::strrchr(name, '@');
	return last[1] == '\0' ? 1 : 0;
}
