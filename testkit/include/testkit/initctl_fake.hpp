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
// Place it with fake_initctl() inside a sandbox, or as Sandbox::fake("/sbin/initctl")
// .script(kInitctlScript) from outside; lay jobs with initctl_job() (root: the sandbox's host root
// when called from outside).
#pragma once

#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "testkit/inside.hpp"
#include "testkit/tempdir.hpp"

namespace testkit {

// The stand-in's program (testkit/standin/initctl.cpp), at the same path inside and outside a
// sandbox.
std::string initctl_program();

// A script that hands every call to the stand-in, for a fake program whose calls are recorded too
// (Sandbox::fake(...).script()), or one that answers some calls itself first.
inline const std::string kInitctlScript = "exec '" + initctl_program() + "' \"$@\"\n";

// Puts the stand-in at <folder>/initctl inside a sandbox ("/usr/sbin", so also "/sbin"), with the
// scripts of other fake programs beside it, through fake_programs(): once per folder and test.
inline void fake_initctl(const std::map<std::string, std::string> &scripts = {}, const std::string &folder = "/usr/sbin")
{
	fake_programs(scripts, folder, {{"initctl", initctl_program()}});
}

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
