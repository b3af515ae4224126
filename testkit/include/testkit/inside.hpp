// Helpers for tests that run inside a sandbox (sandbox_*.cpp): fake programs at the system's
// paths, reports from child processes, and log line matching.
#pragma once

#include <cerrno>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testkit/log_lines.hpp"
#include "testkit/tempdir.hpp"

namespace testkit {

// Shell scripts standing at <folder>/<name> for the rest of the test (folder "/usr/bin" or
// "/usr/sbin", so also "/bin" or "/sbin"): a read-only overlay of a fixture folder over the
// host's folder, in the sandbox's own mount namespace. Call once per folder and test, with
// every program it needs there.
inline void fake_programs(const std::map<std::string, std::string> &scripts, const std::string &folder = "/usr/bin")
{
	const std::string dir = "/tmp/.fake" + folder.substr(folder.rfind('/') + 1);
	::mkdir(dir.c_str(), 0755);
	for (auto &[name, body] : scripts)
		write_file(dir + "/" + name, "#!/bin/sh\n" + body, 0755);
	const std::string opts = "lowerdir=" + dir + ":" + folder;
	if (::mount("overlay", folder.c_str(), "overlay", MS_RDONLY, opts.c_str()) != 0)
		throw std::runtime_error("overlay over " + folder + " failed: errno " + std::to_string(errno));
}

// Writes a report whole: a reader that sees the file sees all of it.
inline void report(const std::string &path, const std::string &text)
{
	write_file(path + ".part", text);
	std::rename((path + ".part").c_str(), path.c_str());
}

// Waits (up to 20 s) for a report and returns it, or "" when none came.
inline std::string await_report(const std::string &path)
{
	for (int i = 0; i < 2000 && !exists(path); i++)
		::usleep(10000);
	return exists(path) ? read_file(path) : std::string();
}

// How many of the messages are the expected one ("file.cpp:N text ...").
inline int count_logged(const std::vector<std::string> &msgs, const std::string &expected)
{
	int n = 0;
	for (auto &m : msgs)
		n += unline(m) == expected;
	return n;
}

} // namespace testkit
