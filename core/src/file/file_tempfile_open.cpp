/*
 * Creates a uniquely named file and opens a write stream on it. mkostemp puts the chosen name into
 * szTemplate, which must be writable and end in "XXXXXX".
 */
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" FILE *VLIBCFileTempfileOpen(char *szTemplate)
{
	return vexo::guard<FILE *>(nullptr, [&]() -> FILE * {
		VCHECK_PARAM(szTemplate != nullptr, nullptr);
		int fd = ::mkostemp(szTemplate, O_CLOEXEC);
		if (fd < 0) {
			VERR(VLIBC_ERR_OPEN);
			return nullptr;
		}
		FILE *fp = ::fdopen(fd, "w");
		if (!fp) {
			::close(fd);
			::unlink(szTemplate);
			VERR(VLIBC_ERR_OPEN);
			return nullptr;
		}
		return fp;
	});
}
