/*
 * Checks that a real path is an existing folder. A link to a folder is refused, since lstat looks
 * at the link itself.
 */
#include <sys/stat.h>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexoos/wfm.hpp"
#include "wfm/wfm.h"

int WfmCheckPath(const std::string &path)
{
	return vexo::guard(-1, [&] {
		if (vexo::os::enter("WfmCheckPath", {path}))
			return vexo::os::wfm::fail(WFM_ERR_IO);
		struct stat st {};
		if (path.find('\0') != std::string::npos || ::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
			return vexo::os::wfm::fail(WFM_ERR_NOT_FOUND);
		return 0;
	});
}
