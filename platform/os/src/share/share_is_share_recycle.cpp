#include <cstring>

#include "vexoos/share.h"

// A question about a path that changes nothing: not journalled.
extern "C" int VEXOShareIsShareRecycle(const char *szPath)
{
	if (!szPath)
		return 0;
	const char *last = std::strrchr(szPath, '/');
	return std::strcmp(last ? last + 1 : szPath, "#recycle") == 0 ? 1 : 0;
}
