/*
 * Makes sure a file exists at a path, creating an empty one if needed.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileTouch(const char *szPath)
{
	return vexo::guard(-1, [&] {
		if (szPath == nullptr) {
			VLOG_ERR("Bad parameters");
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		struct stat st;
		// An existing regular file ends the call here, so its times do not change and it need not
		// be writable.
		if (::stat(szPath, &st) == 0 && S_ISREG(st.st_mode))
			return 0;
		// Without O_TRUNC: a file that appears meanwhile keeps its content.
		vexo::UniqueFd fd(::open(szPath, O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
		if (!fd) {
			VLOG_ERR("file exist: %s, errno=%m", szPath);
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		return 0;
	});
}
