// The cluster call wrappers from outside an appliance root: a small program run under the
// storage CGI names (a link to it, so that the kernel's process name is the link's, cut to 15
// characters), with the preload standing for the CPU and I/O priorities and fixture files for
// the out-of-memory values.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "testkit/sandbox.hpp"

namespace vexo::test::sdk {

namespace {

// A root with high availability running (or not) and the program linked at /usr/local/bin/<name>.
struct Node {
	testkit::Sandbox sb;

	explicit Node(bool haRunning = true, bool scoreAdj = true)
	{
		if (haRunning)
			sb.file("/tmp/.ha.running", "");
		sb.file("/usr/vexo/vexoha/etc/ha.conf", "drbd_if=\"eth1\"\n");
		oom_file("/proc/self/oom_adj", "2\n");
		if (scoreAdj)
			oom_file("/proc/self/oom_score_adj", "100\n");
		else // an older kernel's
			::unlink(sb.host("/proc/self/oom_score_adj").c_str());
		sb.kemu("priority nice=5 ioprio=4\ntrace priority\ntrace write\n");
	}

	void oom_file(const std::string &path, const std::string &value)
	{
		sb.proc_file(path, value);
		::chmod(sb.host(path).c_str(), 0644);
	}

	// Runs the program as name with args; its "key=value" lines.
	std::map<std::string, std::string> call(const std::string &name, const std::vector<std::string> &args)
	{
		const std::string link = "/usr/local/bin/" + name;
		if (!sb.exists(link))
			sb.symlink(SDK_CALL, link);
		std::vector<std::string> argv{link};
		argv.insert(argv.end(), args.begin(), args.end());
		testkit::RunResult r = sb.run(argv);
		EXPECT_EQ(r.status, 0) << r.err;
		std::map<std::string, std::string> out;
		for (size_t pos = 0; pos < r.out.size();) {
			size_t eol = r.out.find('\n', pos);
			const std::string line = r.out.substr(pos, eol - pos);
			pos = eol == std::string::npos ? r.out.size() : eol + 1;
			const size_t eq = line.find('=');
			if (eq != std::string::npos)
				out[line.substr(0, eq)] = line.substr(eq + 1);
		}
		return out;
	}

	// The priorities set and the writes (only the out-of-memory files are written) traced since
	// the last call.
	std::vector<std::string> changes()
	{
		std::vector<std::string> out;
		for (auto &l : sb.kemu_trace())
			if (l.rfind("priority ", 0) == 0 || l.rfind("write", 0) == 0)
				out.push_back(l);
		sb.file("/.testkit/kemu.trace", "");
		return out;
	}
};

TEST(ClusterCaller, StorageCgiNamesWholeOrCutTo15Characters)
{
	Node node;
	const struct {
		const char *name;
		int cgi;
	} kCases[] = {{"storagehandler.cgi", 1}, {"iscsi.cgi", 1},   {"volumehandler.cgi", 1},
		      {"sparehandler.cg", 1},    {"volume", 0},      {"iscsi", 0},
		      {"storagehandler", 0},     {"poolhandler.cgx", 0}, {"sdk_call", 0}};
	for (auto &c : kCases)
		EXPECT_EQ(node.call(c.name, {"cgi"}).at("rc"), std::to_string(c.cgi)) << c.name;

	Node standalone(false);
	EXPECT_EQ(standalone.call("storagehandler.cgi", {"cgi"}).at("rc"), "0") << "high availability does not run";
}

TEST(ClusterCaller, BoostsStorageCgiForTheCallAndRestores)
{
	Node node;
	auto r = node.call("storagehandler.cgi", {"heartbeat"});
	EXPECT_EQ(r.at("if"), "eth1");
	// The saved I/O priority 4 carries no class: it comes back as best effort, 0x4004.
	EXPECT_EQ(node.changes(), (std::vector<std::string>{"priority nice -15", "priority ioprio 8192",
							   "write ", "priority nice 5",
							   "priority ioprio 16388", "write "}));
	EXPECT_EQ(node.sb.read("/proc/self/oom_score_adj"), "100\n");
	EXPECT_EQ(node.sb.read("/proc/self/oom_adj"), "2\n");

	node.call("storagehandler.cgi", {"role"});
	EXPECT_EQ(node.changes().size(), 6u) << "the role lookup is boosted too";

	// No boost for another name, or while high availability does not run.
	node.call("volume", {"heartbeat"});
	node.call("volume", {"role"});
	EXPECT_TRUE(node.changes().empty());
	Node standalone(false);
	standalone.call("storagehandler.cgi", {"heartbeat"});
	EXPECT_TRUE(standalone.changes().empty());
}

TEST(ClusterCaller, OlderKernelUsesOomAdj)
{
	Node node(true, false);
	auto got = node.call("volume", {"getprio"});
	EXPECT_EQ(got.at("rc"), "1");
	EXPECT_EQ(got.at("nice"), "5");
	EXPECT_EQ(got.at("ioprio"), "4");
	EXPECT_EQ(got.at("score"), "-2147483648") << "not read";
	EXPECT_EQ(got.at("adj"), "2");

	node.changes();
	node.call("iscsi.cgi", {"heartbeat"});
	EXPECT_EQ(node.changes(), (std::vector<std::string>{"priority nice -15", "priority ioprio 8192", "write ",
							   "priority nice 5", "priority ioprio 16388", "write "}));
	EXPECT_EQ(node.sb.read("/proc/self/oom_adj"), "2\n");

	auto set = node.call("volume", {"setprio", "-15", "8192", "-900", "-13"});
	EXPECT_EQ(set.at("rc"), "0");
	EXPECT_EQ(node.sb.read("/proc/self/oom_adj"), "-13\n");
	// The mark of a value never read is refused; with no file written the call fails.
	set = node.call("volume", {"setprio", "0", "0", "-2147483648", "-2147483648"});
	EXPECT_EQ(set.at("rc"), "-1");
	EXPECT_EQ(set.at("err"), "0x0B00");
}

TEST(ClusterCaller, NoOomFileNoBoost)
{
	Node node(true, false);
	::unlink(node.sb.host("/proc/self/oom_adj").c_str());
	auto got = node.call("volume", {"getprio"});
	EXPECT_EQ(got.at("rc"), "0");
	EXPECT_EQ(got.at("err"), "0x0A00");
	node.changes();
	node.call("iscsi.cgi", {"heartbeat"});
	EXPECT_TRUE(node.changes().empty()) << "priorities that cannot be saved are not changed";
}

} // namespace

} // namespace vexo::test::sdk
