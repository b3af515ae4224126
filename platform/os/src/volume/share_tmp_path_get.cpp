/*
 * Makes sure a share has its "@tmp" folder and gives its path, accepting a folder that is already
 * there.
 */
#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexoos/volume.h"

extern "C" int VEXOShareTmpPathGet(const char *szShareBinPath, char *szBuf, int size)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOShareTmpPathGet",
						     {vexo::os::arg(szShareBinPath), std::to_string(size)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(szShareBinPath && szBuf && size > 0, -1);
		const std::string path = std::string(szShareBinPath) + "/@tmp";
		// Checked before the folder is made, so a short buffer leaves no trace. "/volume1/@tmp"
		// has 13 characters and needs a size of 14.
		if (path.size() >= static_cast<std::size_t>(size)) {
			VERR(VLIBC_ERR_BUF_TOO_SMALL);
			return -1;
		}
		struct stat st {};
		if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
			VERR(VEXO_FS_ERR_MKDIR);
			return -1;
		}
		// An existing name also passes the step above; lstat then refuses a file or a link there.
		if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
			VERR(VEXO_FS_ERR_MKDIR);
			return -1;
		}
		std::snprintf(szBuf, static_cast<std::size_t>(size), "%s", path.c_str());
		return 0;
	});
}
