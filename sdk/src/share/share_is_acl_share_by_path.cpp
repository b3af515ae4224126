/*
 * Takes the share's name out of a path that begins with /volume and passes name and path to
 * VEXOShareIsACLShare; other paths give 0.
 */
#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/share.h"

extern "C" int VEXOShareIsACLShareByPath(const char *szPath)
{
	return vexo::guard(0, [&] {
		if (!szPath) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return 0;
		}
		std::string path = szPath;
		if (path[0] != '/') {
			char cwd[PATH_MAX];
			if (!getcwd(cwd, sizeof cwd))
				return 0;
			path = std::string(cwd) + "/" + path;
		}
		// "/volume1/<share>/...": the share is the second component.
		if (path.rfind("/volume", 0) != 0)
			return 0;
		const std::size_t start = path.find('/', 1);
		if (start == std::string::npos)
			return 0;
		// In "/volume1/photo/a" start is 8 and end 14, so the name is the 5 characters from 9;
		// "/volume1/" leaves it empty.
		const std::size_t end = path.find('/', start + 1);
		const std::string name = path.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
		if (name.empty())
			return 0;
		return VEXOShareIsACLShare(name.c_str(), path.c_str());
	});
}
