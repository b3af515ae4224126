/*
 * Sorts a name by its separator; a backslash wins over an "@", and null gives 0.
 */
#include <cstring>

#include "vexosdk/user.h"

extern "C" int VEXOGetAuthType(const char *szName)
{
	if (!szName)
		return 0;
	if (std::strchr(szName, '\\'))
		return VEXO_AUTH_DOMAIN;
	if (std::strchr(szName, '@'))
		return VEXO_AUTH_LDAP;
	return VEXO_AUTH_LOCAL;
}
