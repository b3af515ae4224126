// An appliance root for the cluster core: high availability running with both daemons alive,
// ha.conf and this node's host name as a case lays them, fake cluster tools, the cluster
// filter's stand-in, and the helper that calls the library there (hacore_call.cpp).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "testkit/sandbox.hpp"

namespace vexo::test::hacore {

constexpr char kConf[] = "/usr/vexo/vexoha/etc/ha.conf";
// The messaging layer's node tool, and the marker its fake's scripts leave after each call.
constexpr char kNodeTool[] = "/usr/bin/crm_node";
constexpr char kToolDone[] = "/tmp/crm_node.done";
// The event database's folder.
constexpr char kLogDir[] = "/usr/vexo/vexoha/var/lib/ha/sync";

// The two nodes, nodeA (host0) and nodeB (host1), each with interfaces 0..2.
inline std::string pair_conf()
{
	std::string c = "host0=\"nodeA\"\nhost1=\"nodeB\"\nip0=\"10.0.0.1\"\nip1=\"10.0.0.2\"\n"
			"drbd_ip0=\"169.254.1.1\"\ndrbd_ip1=\"169.254.1.2\"\nha_mac=\"00:11:32:00:00:b0\"\n";
	for (int n = 0; n < 3; n++) {
		const std::string i = std::to_string(n);
		c += "mac0_" + i + "=\"00:11:32:00:00:a" + i + "\"\nmac1_" + i + "=\"00:11:32:00:00:b" + i + "\"\n";
		c += "ha_if" + i + "=\"eth" + i + "\"\nha_ip" + i + "=\"10.1." + i + ".9\"\n";
	}
	return c;
}

struct Cluster {
	testkit::Sandbox sb;
	std::string kemu = "sleep skip\ntrace sleep\n";

	// This node is host (the kernel's host name).
	explicit Cluster(const std::string &host = "nodeA", bool running = true)
	{
		sb.hostname(host);
		sb.kemu(kemu);
		if (running)
			sb.file("/tmp/.ha.running", "");
		sb.file("/usr/vexo/vexoha/var/run/corosync.pid", "1\n");
		sb.file("/usr/vexo/vexoha/var/run/pacemaker.pid", "1\n");
		sb.fake("/usr/bin/vexohagrep").script(std::string("exec '") + VEXOHAGREP + "' \"$@\"\n");
	}

	Cluster &conf(const std::string &text)
	{
		sb.file(kConf, text);
		return *this;
	}

	Cluster &kemu_line(const std::string &line)
	{
		kemu += line + "\n";
		sb.kemu(kemu);
		return *this;
	}

	// Runs one library call; its output lines "name=value" by name ("rc" the result).
	std::map<std::string, std::string> call(const std::vector<std::string> &args)
	{
		std::vector<std::string> argv = {HACORE_CALL};
		argv.insert(argv.end(), args.begin(), args.end());
		return run_call(argv);
	}

	// As call, for a call that starts the node tool detached: waits (up to 10 s) for marker,
	// which the fake tool's script creates, since the root ends with its first process.
	std::map<std::string, std::string> call_waiting(const std::vector<std::string> &args, const std::string &marker)
	{
		std::vector<std::string> argv = {"/bin/sh", "-c",
			"\"$@\"; i=0; while [ ! -e " + marker + " ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done",
			"sh", HACORE_CALL};
		argv.insert(argv.end(), args.begin(), args.end());
		return run_call(argv);
	}

	// Runs argv and reads its output lines "name=value" by name.
	std::map<std::string, std::string> run_call(const std::vector<std::string> &argv)
	{
		testkit::RunResult r = sb.run(argv);
		EXPECT_EQ(r.status, 0) << r.err;
		std::map<std::string, std::string> out;
		size_t pos = 0;
		while (pos < r.out.size()) {
			size_t eol = r.out.find('\n', pos);
			if (eol == std::string::npos)
				eol = r.out.size();
			const std::string line = r.out.substr(pos, eol - pos);
			const size_t eq = line.find('=');
			if (eq != std::string::npos)
				out[line.substr(0, eq)] = line.substr(eq + 1);
			pos = eol + 1;
		}
		return out;
	}

	int rc(const std::vector<std::string> &args)
	{
		return std::stoi(call(args).at("rc"));
	}

	// How many syslog lines so far are "<file>.cpp:<any line> <text>" (a trailing newline of
	// the message aside).
	int logged(const std::string &file, const std::string &text) const
	{
		int n = 0;
		for (std::string m : sb.syslog()) {
			while (!m.empty() && m.back() == '\n')
				m.pop_back();
			const std::string head = file + ".cpp:";
			if (m.compare(0, head.size(), head) != 0)
				continue;
			size_t i = head.size();
			const size_t digits = i;
			while (i < m.size() && m[i] >= '0' && m[i] <= '9')
				i++;
			n += i > digits && m.compare(i, std::string::npos, " " + text) == 0;
		}
		return n;
	}

	// The number of sleep(3) calls of the given seconds so far.
	int sleeps(int seconds) const
	{
		int n = 0;
		for (auto &l : sb.kemu_trace())
			n += l == "sleep " + std::to_string(seconds);
		return n;
	}
};

} // namespace vexo::test::hacore
