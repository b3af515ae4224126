/*
 * Turns the "goal/state" word of initctl's status line into two numbers. For example, "httpd-user
 * start/running, process 812" gives VEXO_INIT_GOAL_START and state 5, the index of "running" in
 * kStates.
 */
#include <cstring>
#include <sstream>
#include <string>

#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

namespace {

// In the order they are matched: a prefix match, so "running," (followed by the process
// number) still reads as running.
const char *const kStates[] = {"waiting", "starting", "pre-start", "spawned", "post-start",
			       "running", "pre-stop", "stopping", "killed", "post-stop"};

} // namespace

extern "C" int VLIBServicectlStatus(const char *szJob, int *pGoal, int *pState)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szJob, -1);
		VCHECK_ARG(nullptr != pGoal && nullptr != pState, -1);
		std::string line;
		// A line that was read is parsed even if initctl ended badly; the words decide.
		if (vexo::svc::initctl("status", szJob, false, line) < 0 && line.empty())
			return -1;
		if (line.empty()) {
			VERR(VLIBC_ERR_MALFORMED);
			return -1;
		}
		std::istringstream words(line);
		// Words before the goal, such as the job name, are skipped.
		for (std::string word; words >> word;) {
			int goal;
			size_t slash;
			if (word.rfind("start/", 0) == 0) {
				goal = VEXO_INIT_GOAL_START;
				slash = 6;
			} else if (word.rfind("stop/", 0) == 0) {
				goal = VEXO_INIT_GOAL_STOP;
				slash = 5;
			} else {
				continue;
			}
			const std::string rest = word.substr(slash);
			// The index is returned as the state, so the order of kStates must match the
			// VEXO_INIT_STATE values callers compare with.
			for (int state = 0; state < static_cast<int>(sizeof kStates / sizeof kStates[0]); ++state) {
				if (rest.rfind(kStates[state], 0) == 0) {
					*pGoal = goal;
					*pState = state;
					return 0;
				}
			}
			// A goal word with an unknown state ends the search as malformed, leaving both outputs
			// unwritten.
			break;
		}
		VERR(VLIBC_ERR_MALFORMED);
		return -1;
	});
}
