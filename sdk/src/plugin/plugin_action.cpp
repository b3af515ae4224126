#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "plugin/plugin_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"
#include "vexosdk/plugin.h"

namespace {

// Plug-ins run with priority 0 in a session of their own, from "/", with the standard streams
// on "/dev/null", and keep the environment the child has set up.
constexpr int kPluginExecFlags = 0xB3;

// A child that ended other than with status 0: its environment could not be set up.
constexpr int kErrChildFailed = 0x8000;

// The child's part: an environment of PATH and the arguments only, then the plug-in, waited
// for. Ends the process: 1 when the environment could not be set up, else 0 whatever the
// plug-in's own status.
[[noreturn]] void run_plugin(const char *path, int action, const VLIBSZHASH *args)
{
	if (::clearenv() != 0 || ::setenv("PATH", VEXO_PLUGIN_PATH, 1) != 0)
		::_exit(1);
	for (int i = 0; args && i < args->nSlot; i++)
		if (args->slot[i].pszKey && ::setenv(args->slot[i].pszKey, args->slot[i].pszValue, 1) != 0)
			::_exit(1);
	struct stat st;
	int rc = -1;
	if (::stat(path, &st) != 0)
		VERR(VLIBC_ERR_BAD_PARAM);
	else if (!S_ISREG(st.st_mode))
		VERR(VLIBC_ERR_NO_FILE);
	else
		rc = VLIBCExecl(path, kPluginExecFlags, action == SDK_PLUGIN_PRE ? "--pre" : "--post", nullptr);
	if (rc < 0)
		VLOG_ERR("Fail to execute service plugin script (%s %d) " VERR_FMT, path, action, VERR_ARGS);
	::_exit(0);
}

} // namespace

extern "C" int VEXOPluginAction(int action, VEXO_PLUGIN_HANDLE *pHandle)
{
	VEXO_PLUGIN_KEEP_ERR();
	return vexo::guard(-1, [&] {
		bool failed = false;
		if (action != SDK_PLUGIN_PRE && action != SDK_PLUGIN_POST) {
			VERR(VLIBC_ERR_BAD_PARAM);
			failed = true;
		} else if (!pHandle || !pHandle->ready || !pHandle->pPlugins) {
			return 0;
		}
		const int count = failed ? 0 : pHandle->pPlugins->nItem;
		pid_t *pids = nullptr;
		if (count > 0 && !(pids = static_cast<pid_t *>(std::calloc(count, sizeof(pid_t))))) {
			VERR(VLIBC_ERR_NO_MEMORY);
			failed = true;
		}
		int started = 0;
		for (int i = 0; pids && i < count && !failed; i++) {
			// PRE: a child of ours; POST: a detached worker nobody waits for (1 here once started).
			const pid_t pid = action == SDK_PLUGIN_PRE ? VLIBCProcFork() : VLIBCProcForkNoWaitChild();
			if (pid == 0)
				run_plugin(pHandle->pPlugins->pszItem[i], action, pHandle->pArgs);
			if (pid < 0) {
				VERR(VLIBC_ERR_FORK);
				failed = true;
			} else if (action == SDK_PLUGIN_PRE) {
				pids[started++] = pid;
			}
		}
		// Every child started is waited for, also after one of them failed or a start failed,
		// so that none is left behind as a zombie.
		for (int i = 0; i < started; i++) {
			int status = 0;
			pid_t got;
			while ((got = ::waitpid(pids[i], &status, 0)) < 0 && errno == EINTR)
				;
			if (got < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
				VERR(kErrChildFailed);
				failed = true;
			}
		}
		std::free(pids);
		if (failed) {
			VLOG_ERR("Plugin action Failed " VERR_FMT, VERR_ARGS);
			return -1;
		}
		return 0;
	});
}
