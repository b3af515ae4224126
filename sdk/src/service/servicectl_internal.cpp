// The init jobs behind the services: upstart jobs driven through initctl, System V scripts run
// by path, and the job lists of the global configuration.
#include "service/service_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/wait.h>
#include <unistd.h>

#include "vexo/guard.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/proc.h"

namespace vexo::svc {

// The presence of this file is what marks an upstart job as disabled for the enable, disable and
// query functions.
std::string override_path(const char *job)
{
	std::string path;
	if (!vexo::append_format(path, "/etc/init/%s.override", job))
		throw std::bad_alloc();
	return path;
}

// Decides whether an initctl run counts as success. Exit 0 does and a negative status does not;
// any other status does if the output starts with one of the refusals. Status 1 with "initctl: Job
// is already running: x" thus passes for a start.
bool initctl_done(int status, const std::string &line, std::initializer_list<const char *> refusals)
{
	if (status == 0)
		return true;
	if (status < 0)
		return false;
	for (const char *r : refusals)
		if (line.rfind(r, 0) == 0)
			return true;
	return false;
}

// Returns 0 when done, 1 when the polls run out and -1 on failure. While the goal is still
// actOnGoal, the verb is issued once and its outcome is final; otherwise the change is already
// under way and the loop waits for doneState.
int drive_job(const char *job, int actOnGoal, const char *verb, int doneState, std::initializer_list<const char *> refusals)
{
	for (int waits = 0;; ++waits) {
		int goal, state;
		if (VLIBServicectlStatus(job, &goal, &state) != 0)
			return -1;
		if (goal == actOnGoal) {
			std::string line;
			// stderr is joined because the refusals are matched against initctl's error text.
			const int status = initctl(verb, job, true, line);
			return initctl_done(status, line, refusals) ? 0 : -1;
		}
		if (state == doneState)
			return 0;
		// Tested after the status query, so a limit of 3 would give four queries with three sleeps
		// between them.
		if (waits == kStatePolls)
			return 1;
		::sleep(1);
	}
}

// Returns initctl's exit code, or -1 when it could not be run or did not exit normally; line gets
// the first line of output without its newline.
int initctl(const char *verb, const char *job, bool joinStderr, std::string &line)
{
	line.clear();
	// The command line is bounded: a name whose escaped form does not fit is refused rather
	// than cut short, which would run initctl on another job.
	char escaped[512];
	char cmd[512];
	if (VLIBCProcArgEscape(job, escaped, sizeof escaped) != 0) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	const int n = std::snprintf(cmd, sizeof cmd, joinStderr ? "%s %s %s 2>&1" : "%s %s %s 2>/dev/null",
				    "/sbin/initctl", verb, escaped);
	// snprintf returns the length it needed, so 512 or more means the command did not fit.
	if (n < 0 || static_cast<size_t>(n) >= sizeof cmd) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	// The "e" flag closes the pipe on exec, so other child processes do not inherit it.
	FILE *fp = ::popen(cmd, "re");
	if (!fp && errno == ENOMEM)
		throw std::bad_alloc();
	if (!fp) {
		VERR(VLIBC_ERR_OPEN);
		return -1;
	}
	char buf[1024];
	if (std::fgets(buf, sizeof buf, fp)) {
		line = buf;
		if (!line.empty() && line.back() == '\n')
			line.pop_back();
	}
	// Drain the rest so that the program never blocks on a full pipe.
	while (std::fgets(buf, sizeof buf, fp))
		;
	const int status = ::pclose(fp);
	// line stays filled even when -1 is returned here, and the status query makes use of that.
	if (status == -1 || !WIFEXITED(status))
		return -1;
	return WEXITSTATUS(status);
}

// Pushes the entries of the global list that are also in jobs, in the global list's order, and
// returns their count or -1. Empty jobs return before the configuration is read.
int jobs_in_global(const char *key, const VLIBSZLIST *jobs, VLIBSZLIST **ppOut)
{
	if (!jobs || jobs->nItem == 0)
		return 0;
	List global;
	if (VLIBServicecfgGlobalConfGet(key, nullptr, global.addr()) != 0)
		return -1;
	int count = 0;
	for (int i = 0; i < global.size(); ++i) {
		if (VLIBCSzListFind(jobs, global[i]) < 0)
			continue;
		if (VLIBCSzListPush(ppOut, global[i]) < 0)
			return -1;
		++count;
	}
	return count;
}

// Failures other than lack of memory count as no match, so whatever was pushed before the failure
// is removed again.
void global_jobs_in(const char *key, const VLIBSZLIST *jobs, List &out)
{
	if (jobs_in_global(key, jobs, out.addr()) < 0) {
		if (VLIBCErrGet() == VLIBC_ERR_NO_MEMORY)
			throw std::bad_alloc();
		VLIBCSzListRemoveAll(out.get());
	}
}

// Applies op in list order and returns false if any job failed; stopOnError ends the pass at the
// first failure.
bool each_job(const List &jobs, int (*op)(const char *, int), const char *what, bool stopOnError)
{
	bool ok = true;
	for (int i = 0; i < jobs.size(); ++i) {
		if (op(jobs[i], VEXO_INIT_JOB_UPSTART) == 0)
			continue;
		VLOG_ERR("Failed to %s job [%s]" VERR_FMT, what, jobs[i], VERR_ARGS);
		ok = false;
		if (stopOnError)
			break;
	}
	return ok;
}

int each_job_then_restart(const List &jobs, int (*op)(const char *, int), const char *what, const List &brandNew,
			  bool stopOnError)
{
	bool ok = each_job(jobs, op, what, stopOnError);
	if (!ok && stopOnError)
		return -1;
	// each_job stands left of "&& ok" so that the restarts run even after an earlier failure.
	ok = each_job(brandNew, VLIBServicectlJobRestartByType, "restart", stopOnError) && ok;
	return ok ? 0 : -1;
}

// Picks the handler for the kind; file and line are the caller's, so a bad kind is recorded at the
// calling place.
int by_type(const char *job, int kind, int (*sysv)(const char *), const char *file, int line,
	    const std::function<int()> &upstart)
{
	if (kind == VEXO_INIT_JOB_SYSV)
		return sysv(job);
	if (kind != VEXO_INIT_JOB_UPSTART) {
		VLIBCErrSetEx(VLIBC_ERR_BAD_PARAM, file, line);
		return -1;
	}
	return upstart();
}

std::string sysv_path(const char *name)
{
	std::string path;
	if (!vexo::append_format(path, "%s/%s.sh", "/usr/vexo/etc/rc.sysv", name))
		throw std::bad_alloc();
	return path;
}

// Runs the script with verb as its argument and reports any non-zero result as VEXO_INIT_ERR_SYSV.
int sysv(const char *name, const char *verb)
{
	const std::string path = sysv_path(name);
	if (vexo::across([&] { return VLIBCExec(path.c_str(), verb, nullptr, nullptr, nullptr); }) != 0) {
		VERR(VEXO_INIT_ERR_SYSV);
		return -1;
	}
	return 0;
}

} // namespace vexo::svc
