// TEMPORARY stand-in for the core library's VLIBCExec, until the process functions land; delete
// with updater/pending_decls.h. Runs the program with its arguments (no shell) in a new session
// with priority 0, working directory "/", only PATH in the environment and its standard streams
// on /dev/null, and returns its exit status (-1 when it did not exit normally).
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pending_decls.h"
#include "vexocore/diag.h"

extern "C" int VLIBCExec(const char *szPath, const char *a1, const char *a2, const char *a3, const char *a4)
{
	const char *argv[6] = {szPath, a1, a1 ? a2 : nullptr, a1 && a2 ? a3 : nullptr, a1 && a2 && a3 ? a4 : nullptr,
			       nullptr};
	std::fflush(nullptr);
	pid_t pid = ::fork();
	if (pid < 0) {
		VERR(VLIBC_ERR_EXEC);
		return -1;
	}
	if (pid == 0) {
		::setpriority(PRIO_PROCESS, 0, 0);
		const char *path = std::getenv("PATH");
		std::string keep = path ? path : "";
		::clearenv();
		if (path)
			::setenv("PATH", keep.c_str(), 1);
		int null = ::open("/dev/null", O_RDWR);
		if (null >= 0) {
			::dup2(null, 0);
			::dup2(null, 1);
			::dup2(null, 2);
			if (null > 2)
				::close(null);
		}
		::setsid();
		if (::chdir("/") != 0)
			_exit(255);
		::execv(szPath, const_cast<char *const *>(argv));
		_exit(255);
	}
	int status = 0;
	while (::waitpid(pid, &status, 0) < 0) {
		if (errno != EINTR) {
			VERR(VLIBC_ERR_EXEC);
			return errno == ECHILD ? 0 : -1;
		}
	}
	if (!WIFEXITED(status)) {
		VERR(VLIBC_ERR_EXEC);
		return -1;
	}
	return WEXITSTATUS(status);
}
