#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/proc.h"
#include "vexocore/str.h"

namespace {

// Priority 0, a new session, "/", the environment reduced to PATH, lock files closed; the
// standard streams are set here.
constexpr int kExecOutFlags = VLIBC_FORK_PRIORITY | VLIBC_FORK_SETSID | VLIBC_FORK_CHDIR | VLIBC_FORK_ENV_PATH |
			      VLIBC_FORK_CLOSE_LOCK;
static_assert(kExecOutFlags == 186);

} // namespace

extern "C" int ConfBkpExecOut(char *const argv[], VLIBSZLIST **ppList)
{
	VCHECK_ARG(argv != nullptr && argv[0] != nullptr && ppList != nullptr && *ppList != nullptr, -1);
	return vexo::guard(-1, [&] {
		int fds[2];
		if (::pipe2(fds, O_CLOEXEC) != 0) {
			CONFBKP_ERR("pipe() failed, err=[%d/%m]", errno);
			return -1;
		}
		vexo::UniqueFd rd(fds[0]), wr(fds[1]);
		vexo::confbkp::ChildWait child_wait;
		const pid_t pid = VLIBCProcForkEx(kExecOutFlags);
		if (pid < 0) {
			CONFBKP_ERR("fork failed");
			return -1;
		}
		if (pid == 0) {
			const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
			if (null >= 0)
				::dup2(null, STDERR_FILENO);
			::dup2(wr.get(), STDOUT_FILENO);
			::execv(argv[0], argv);
			::_exit(255);
		}
		wr.reset();
		// Everything is read before the wait: a program that prints more than a pipe holds
		// would otherwise never end.
		int rc = 0;
		std::FILE *fp = ::fdopen(rd.get(), "r");
		if (fp) {
			rd.release();
			char *line = nullptr;
			std::size_t cap = 0;
			while ((errno = 0, ::getline(&line, &cap, fp)) >= 0) {
				VLIBCStrTrimSpace(line, nullptr);
				if (VLIBCSzListPush(ppList, line) < 0) {
					CONFBKP_ERR("VLIBCSzListPush() failed, vexoerr=" VERR_FMT, VERR_ARGS);
					rc = -1;
					break;
				}
			}
			if (rc == 0 && errno == ENOMEM) {
				VERR(VLIBC_ERR_NO_MEMORY);
				rc = -1;
			}
			std::free(line);
			std::fclose(fp);
		} else {
			VERR(VLIBC_ERR_NO_MEMORY);
			rc = -1;
			rd.reset(); // the program must not wait on a pipe nobody reads
		}
		int status = 0;
		if (!child_wait.wait(pid, &status)) {
			CONFBKP_ERR("waitpid() failed, errno=[%d/%m]", errno);
			return -1;
		}
		if (WIFSIGNALED(status)) {
			errno = EINTR;
			CONFBKP_ERR("waitpid() failed, errno=[%d/%m]", errno);
			return -1;
		}
		return rc;
	});
}
