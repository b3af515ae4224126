/*
 * Tells whether a share may take a name: it must be valid, not reserved and no dot entry.
 */
#include <cstring>

#include "share/share_internal.h"

extern "C" int VEXOShareNameCheck(const char *name)
{
	static const char *const kReserved[] = {"home", "printers", "global"};
	if (!VEXOShareNameIsValid(name))
		return 0;
	// "HOME" is refused, while "homes" is not on the list.
	if (vexo::share::in_caseless_list(name, kReserved, 3) || std::strcmp(name, ".") == 0 ||
	    std::strcmp(name, "..") == 0)
		return 0;
	return 1;
}
