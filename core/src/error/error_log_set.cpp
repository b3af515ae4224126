/*
 * Appends a message and a newline to the log file, creating it when absent.
 */
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBCErrorLogSet(const char *szPath, const char *szMsg)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(szPath != nullptr && szMsg != nullptr, -1);

		vexo::UniqueFd fd(::open(szPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
		if (!fd) {
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		// fsync needs the descriptor still open, and the explicit close reports an error that a
		// destructor could not return. A failure midway can leave part of the message in the file.
		if (!vexo::write_all(fd.get(), szMsg, std::strlen(szMsg)) || !vexo::write_all(fd.get(), "\n", 1) ||
		    ::fsync(fd.get()) != 0 || fd.close() != 0) {
			VERR(VLIBC_ERR_WRITE);
			return -1;
		}
		return 0;
	});
}
