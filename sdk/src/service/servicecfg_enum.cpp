/*
 * Appends the full paths of the default configuration files that pass validation to the caller's
 * list. Names are collected and sorted before any file is touched, which gives a stable order and
 * keeps the renames from changing the directory while it is read. Files that fail validation are
 * moved to the error directory.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/volume.h"

extern "C" int VLIBServicecfgEnum(VLIBSZLIST **ppList)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != ppList && nullptr != *ppList, -1);
		std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(VEXO_SERVICE_CFG_DIR), ::closedir);
		if (!dir) {
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		std::vector<std::string> names;
		while (const dirent *e = ::readdir(dir.get())) {
			const std::string name = e->d_name;
			// The name must be longer than the suffix: a.cfg passes, a bare .cfg does not.
			if (name.size() > 4 && name.compare(name.size() - 4, 4, ".cfg") == 0)
				names.push_back(name);
		}
		std::sort(names.begin(), names.end());
		for (const std::string &name : names) {
			const std::string path = std::string(VEXO_SERVICE_CFG_DIR "/") + name;
			if (VLIBServicecfgValidate(path.c_str(), nullptr) == 0) {
				if (VLIBCSzListPush(ppList, path.c_str()) < 0)
					return -1;
				continue;
			}
			// A default file that breaks the schema is set aside where the package tools and
			// the administrator find it, and is no longer a service.
			const std::string to = std::string(VEXO_SERVICE_CFG_ERROR_DIR "/") + name;
			VEXOFSMkdirP(VEXO_SERVICE_CFG_ERROR_DIR, nullptr, 0, static_cast<uid_t>(-1), static_cast<gid_t>(-1), 0755);
			// A failed move is only logged; the file is still left out of the list.
			if (std::rename(path.c_str(), to.c_str()) != 0)
				VLOG_ERR("Failed to move file [%s] to [%s] errno=%d/%m", path.c_str(), to.c_str(), errno);
		}
		return 0;
	});
}
