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

// Files standing below one of the host's read-only folders ("/usr/share/zoneinfo", say) for the
// rest of the test: a read-only overlay of a fixture folder over it, in the sandbox's own mount
// namespace. files maps a relative path to its content; links a relative path to a link target.
// Call once per folder and test, with everything it needs there.
inline void overlay_files(const std::string &folder, const std::map<std::string, std::string> &files,
			  const std::map<std::string, std::string> &links = {}, unsigned mode = 0644,
			  const std::string &fixture = "")
{
	std::string dir = fixture;
	if (dir.empty()) {
		dir = "/tmp/.overlay";
		for (char c : folder)
			dir += c == '/' ? '_' : c;
	}
	::mkdir(dir.c_str(), 0755);
	auto parents = [&](const std::string &rel) {
		for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1))
			::mkdir((dir + "/" + rel.substr(0, slash)).c_str(), 0755);
	};
	for (auto &[name, body] : files) {
		parents(name);
		write_file(dir + "/" + name, body, mode);
	}
	for (auto &[name, target] : links) {
		parents(name);
		if (::symlink(target.c_str(), (dir + "/" + name).c_str()) != 0)
			throw std::runtime_error("symlink " + name + " failed: errno " + std::to_string(errno));
	}
	const std::string opts = "lowerdir=" + dir + ":" + folder;
	if (::mount("overlay", folder.c_str(), "overlay", MS_RDONLY, opts.c_str()) != 0)
		throw std::runtime_error("overlay over " + folder + " failed: errno " + std::to_string(errno));
}

// Shell scripts standing at <folder>/<name> for the rest of the test (folder "/usr/bin" or
// "/usr/sbin", so also "/bin" or "/sbin"), through overlay_files. Call once per folder and test,
// with every program it needs there.
inline void fake_programs(const std::map<std::string, std::string> &scripts, const std::string &folder = "/usr/bin")
{
	std::map<std::string, std::string> files;
	for (auto &[name, body] : scripts)
		files[name] = "#!/bin/sh\n" + body;
	overlay_files(folder, files, {}, 0755, "/tmp/.fake" + folder.substr(folder.rfind('/') + 1));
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
