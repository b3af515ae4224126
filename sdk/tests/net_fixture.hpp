// The kernel's interface counters inside an appliance root, for the tests that list interfaces.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>

#include "disk_fixture.hpp"

namespace vexo::test::sdk {

inline const std::string kDevHead = "Inter-|   Receive                                                |  Transmit\n"
			     " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed\n";

inline std::string dev_line(const std::string &name, long long rxb, long long rxp, long long txb, long long txp)
{
	return name + ": " + std::to_string(rxb) + " " + std::to_string(rxp) + " 0 0 0 0 0 0 " + std::to_string(txb) + " " +
	       std::to_string(txp) + " 0 0 0 0 0 0\n";
}

// The kernel's counters file shows the given interfaces: /proc becomes a folder of links into
// a procfs of its own at /proc/.real, but for "net/dev", a fixture (a bind over a file of the
// per-process net folder would not outlive that folder's next lookup).
inline void counters(const std::string &lines)
{
	const std::string fix = "/tmp/.proc";
	::mkdir(fix.c_str(), 0755);
	::mkdir((fix + "/.real").c_str(), 0755);
	ASSERT_EQ(::mount("proc", (fix + "/.real").c_str(), "proc", 0, nullptr), 0) << errno;
	auto links = [](const std::string &from, const std::string &to, const std::string &skip) {
		DIR *d = ::opendir(from.c_str());
		ASSERT_NE(d, nullptr);
		while (dirent *e = ::readdir(d)) {
			const std::string n = e->d_name;
			if (n != "." && n != ".." && n != skip)
				::symlink((from + "/" + n).c_str(), (to + "/" + n).c_str());
		}
		::closedir(d);
	};
	links(fix + "/.real", fix, "net");
	::mkdir((fix + "/net").c_str(), 0755);
	links(fix + "/.real/net", fix + "/net", "dev");
	lay(fix + "/net/dev", kDevHead + lines);
	ASSERT_EQ(::mount(fix.c_str(), "/proc", nullptr, MS_BIND | MS_REC, nullptr), 0) << errno;
}

} // namespace vexo::test::sdk
