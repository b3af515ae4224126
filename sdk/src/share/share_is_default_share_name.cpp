/*
 * Tells whether a name is a default share's, without case: "WEB" gives 1, null 0.
 */
#include "share/share_internal.h"

extern "C" int VEXOShareIsDefaultShareName(const char *name)
{
	static const char *const kDefault[] = {"homes", "web", "music", "video", "photo", "NetBackup", "surveillance"};
	return name && vexo::share::in_caseless_list(name, kDefault, 7) ? 1 : 0;
}
