/*
 * Empties the log file, creating it when absent. A null path or a failed open still returns 0;
 * after that the close decides the result.
 */
#include <fcntl.h>
#include <unistd.h>

#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/error.h"

extern "C" int VLIBCErrorLogReset(const char *szPath)
{
	return vexo::guard(-1, [&] {
		if (szPath == nullptr)
			return 0;
		vexo::UniqueFd fd(::open(szPath, O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0666));
		if (!fd)
			return 0;
		::fsync(fd.get());
		return fd.close();
	});
}
