// Helpers for tests that run inside a sandbox (sandbox_*.cpp): fake programs at the system's
// paths, reports from child processes, and log line matching.
#pragma once

#include <cerrno>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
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
		::unlink((dir + "/" + name).c_str()); // laid before by a test of the same process
		if (::symlink(target.c_str(), (dir + "/" + name).c_str()) != 0)
			throw std::runtime_error("symlink " + name + " failed: errno " + std::to_string(errno));
	}
	const std::string opts = "lowerdir=" + dir + ":" + folder;
	if (::mount("overlay", folder.c_str(), "overlay", MS_RDONLY, opts.c_str()) != 0)
		throw std::runtime_error("overlay over " + folder + " failed: errno " + std::to_string(errno));
}

// A folder of the sandbox made read-only until the end of the scope, in the sandbox's own mount
// namespace: nothing can be made in it. The mounts below it (the source and build trees, when the
// checkout lies there) stay as they are, so the built programs still run.
class ReadOnlyFolder {
public:
	explicit ReadOnlyFolder(std::string folder) : folder_(std::move(folder))
	{
		if (::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
			throw std::runtime_error("bind " + folder_ + " failed: errno " + std::to_string(errno));
		if (::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
			const int e = errno;
			::umount2(folder_.c_str(), MNT_DETACH);
			throw std::runtime_error("read-only " + folder_ + " failed: errno " + std::to_string(e));
		}
	}
	~ReadOnlyFolder() { ::umount2(folder_.c_str(), MNT_DETACH); }
	ReadOnlyFolder(const ReadOnlyFolder &) = delete;
	ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

private:
	std::string folder_;
};

// Shell scripts standing at <folder>/<name> for the rest of the test (folder "/usr/bin" or
// "/usr/sbin", so also "/bin" or "/sbin"), through overlay_files; programs maps a name to a
// program of the build that stands there as well. Call once per folder and test, with every
// program it needs there.
inline void fake_programs(const std::map<std::string, std::string> &scripts, const std::string &folder = "/usr/bin",
			  const std::map<std::string, std::string> &programs = {})
{
	std::map<std::string, std::string> files;
	for (auto &[name, body] : scripts)
		files[name] = "#!/bin/sh\n" + body;
	overlay_files(folder, files, programs, 0755, "/tmp/.fake" + folder.substr(folder.rfind('/') + 1));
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
	// No deadline of its own: a report that never comes ends the test at its time-out.
	while (!exists(path))
		::usleep(10000);
	return read_file(path);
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
