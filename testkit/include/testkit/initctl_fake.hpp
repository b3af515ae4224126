// A stand-in of upstart's "/sbin/initctl" with state: one goal and state per job, kept in files
// under "/.testkit/initctl/jobs/<job>/" so that every process of the sandbox sees the same jobs.
//
//   status   the file "status" ("start/running", "stop/waiting", ...); a running job prints
//            "<job> start/running, process <pid>" (pid from the file "pid", else 42), others
//            "<job> <goal>/<state>". When the file "then" holds lines, each status call first
//            takes its first line as the new status: with "then" lines A, B, C the first three
//            status calls read A, B and C (a job that runs after N polls, one that falls back to
//            stop, ...), later ones C again.
//   start    refused with "initctl: Job is already running: <job>" when the goal is start; else
//            the status becomes the content of "start_to" (default "start/running").
//   stop     refused with "initctl: Unknown instance: " when the goal is stop; else the status
//            becomes "stop_to" (default "stop/waiting").
//   reload   refused with "initctl: Job is not running: <job>" unless the status is
//            "start/running"; else counted (a line in "reloads").
//   A file "fail_<verb>" makes that verb print its content on standard error and exit 1; a job
//   without a folder is "initctl: Unknown job: <job>". Every call is appended to
//   "/.testkit/initctl/calls" as "<verb> <job>".
//
// Use it as the script of a fake program: fake_programs({{"initctl", kInitctlScript}},
// "/usr/sbin") inside a sandbox, or Sandbox::fake("/sbin/initctl").script(kInitctlScript) from
// outside; lay jobs with initctl_job() (root: the sandbox's host root when called from outside).
#pragma once

#include <string>
#include <sys/stat.h>
#include <vector>

#include "testkit/tempdir.hpp"

namespace testkit {

inline const std::string kInitctlScript = R"SH(verb=$1 job=$2
dir=/.testkit/initctl
j=$dir/jobs/$job
echo "$verb $job" >> $dir/calls
if [ ! -d "$j" ]; then echo "initctl: Unknown job: $job" >&2; exit 1; fi
if [ -f "$j/fail_$verb" ]; then cat "$j/fail_$verb" >&2; exit 1; fi
if [ "$verb" = status ] && [ -s "$j/then" ]; then
	head -n 1 "$j/then" > "$j/status"
	sed -i 1d "$j/then"
fi
now=$(cat "$j/status")
show() {
	s=$(cat "$j/status")
	case $s in
	start/running) echo "$job $s, process $(cat "$j/pid" 2>/dev/null || echo 42)" ;;
	*) echo "$job $s" ;;
	esac
}
case $verb in
status) show ;;
start)
	case $now in start/*) echo "initctl: Job is already running: $job" >&2; exit 1 ;; esac
	if [ -f "$j/start_to" ]; then cat "$j/start_to" > "$j/status"; else echo start/running > "$j/status"; fi
	show ;;
stop)
	case $now in stop/*) echo "initctl: Unknown instance: " >&2; exit 1 ;; esac
	if [ -f "$j/stop_to" ]; then cat "$j/stop_to" > "$j/status"; else echo stop/waiting > "$j/status"; fi
	show ;;
reload)
	if [ "$now" != start/running ]; then echo "initctl: Job is not running: $job" >&2; exit 1; fi
	echo reload >> "$j/reloads" ;;
*) echo "initctl: Unknown command: $verb" >&2; exit 1 ;;
esac
exit 0
)SH";

inline std::string initctl_dir(const std::string &root = "")
{
	return root + "/.testkit/initctl";
}

// Lays a job with its status and the statuses its next status calls take in turn.
inline void initctl_job(const std::string &job, const std::string &status, const std::vector<std::string> &then = {},
			const std::string &root = "")
{
	const std::string jobs = initctl_dir(root) + "/jobs";
	::mkdir(initctl_dir(root).c_str(), 0755);
	::mkdir(jobs.c_str(), 0755);
	::mkdir((jobs + "/" + job).c_str(), 0755);
	write_file(jobs + "/" + job + "/status", status + "\n");
	std::string lines;
	for (auto &t : then)
		lines += t + "\n";
	write_file(jobs + "/" + job + "/then", lines);
}

// A file of a job's folder ("start_to", "fail_reload", "pid", ...).
inline void initctl_job_file(const std::string &job, const std::string &name, const std::string &content,
			     const std::string &root = "")
{
	write_file(initctl_dir(root) + "/jobs/" + job + "/" + name, content);
}

// The job's status now ("start/running").
inline std::string initctl_status(const std::string &job, const std::string &root = "")
{
	std::string s = read_file(initctl_dir(root) + "/jobs/" + job + "/status");
	while (!s.empty() && s.back() == '\n')
		s.pop_back();
	return s;
}

// The calls so far, "<verb> <job>" each.
inline std::vector<std::string> initctl_calls(const std::string &root = "")
{
	return read_lines(initctl_dir(root) + "/calls");
}

} // namespace testkit
