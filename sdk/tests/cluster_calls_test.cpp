// The cluster call wrappers and the event log's cluster copy from outside an appliance root: a
// small program run under the storage CGI names (a link to it, so that the kernel's process name
// is the link's, cut to 15 characters), with the preload standing for the CPU and I/O priorities
// and fixture files for the out-of-memory values; and on cluster nodes whose role the resource
// manager's fake tools give.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "testkit/sandbox.hpp"
#include "testkit/syslog_sink.hpp"
#include "testkit/tempdir.hpp"

namespace vexo::test::sdk {

namespace {

// Which out-of-memory files /proc/self has: the kernel's (fixture files stand in /proc only where
// a case needs them), both, or only the older one.
enum class Oom { Kernel, Both, OldOnly };

// A root with high availability running (or not) and the program linked at /usr/local/bin/<name>.
struct Node {
	testkit::Sandbox sb;

	explicit Node(bool haRunning = true, Oom oom = Oom::Both)
	{
		if (haRunning)
			sb.file("/tmp/.ha.running", "");
		sb.file("/usr/vexo/vexoha/etc/ha.conf", "drbd_if=\"eth1\"\n");
		sb.kemu("priority nice=5 ioprio=4\ntrace priority\ntrace write\n");
		if (oom == Oom::Kernel)
			return;
		oom_file("/proc/self/oom_adj", "2\n");
		if (oom == Oom::Both)
			oom_file("/proc/self/oom_score_adj", "100\n");
		else
			::unlink(sb.host("/proc/self/oom_score_adj").c_str());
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
	Node node(true, Oom::OldOnly);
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
	Node node(true, Oom::OldOnly);
	::unlink(node.sb.host("/proc/self/oom_adj").c_str());
	auto got = node.call("volume", {"getprio"});
	EXPECT_EQ(got.at("rc"), "0");
	EXPECT_EQ(got.at("err"), "0x0A00");
	node.changes();
	node.call("iscsi.cgi", {"heartbeat"});
	EXPECT_TRUE(node.changes().empty()) << "priorities that cannot be saved are not changed";
}

// A node of the pair nodeA/nodeB, both online, high availability running; the resource
// manager's locate answers from placement ("RESOURCE=node" words).
struct ClusterNode : Node {
	ClusterNode(const std::string &self, const std::string &placement) : Node(true, Oom::Kernel)
	{
		sb.hostname(self);
		sb.file("/usr/vexo/vexoha/etc/ha.conf", "host0=\"nodeA\"\nhost1=\"nodeB\"\n");
		sb.file("/usr/vexo/vexoha/var/run/corosync.pid", "1\n");
		sb.file("/usr/vexo/vexoha/var/run/pacemaker.pid", "1\n");
		sb.fake("/usr/bin/vexohagrep").script(std::string("exec '") + VEXOHAGREP + "' \"$@\"\n");
		sb.fake("/usr/bin/crm_mon").reply(0, "nodeA: ONLINE\nnodeB: ONLINE\n");
		sb.fake("/usr/bin/crm_resource")
			.script("for p in " + placement + "; do\n"
				"  [ \"${p%%=*}\" = \"$3\" ] && [ -n \"${p#*=}\" ] && echo \"${p#*=}\"\n"
				"done\nexit 0\n");
		sb.dir("/tmp/ha");
		sb.dir("/usr/vexo/vexoha/var/lib/ha/sync");
		sb.file("/usr/vexo/vexosdk/texts/enu/events", "[12400000]\n12400018=\"Disk @1 failed\"\n");
		sb.env("USERNAME", "admin");
	}

	std::string rows()
	{
		testkit::RunResult r = sb.run({"/usr/bin/sqlite3", "/usr/vexo/vexoha/var/lib/ha/sync/ha_log_message.sqlite",
					       "SELECT HostName,LogType,LogClass,User,Event FROM HALogMessage;"});
		return r.out + r.err;
	}
};

constexpr char kActive[] = "DUMMY_START=nodeA DUMMY_END=nodeA";
constexpr char kPassiveB[] = "DUMMY_START=nodeA DUMMY_END=nodeA CONF_SYNC=nodeB INFO_SET=nodeB CHECKPOINT_LAST=nodeB DRBD=nodeB";

TEST(ClusterEventLog, TheActiveNodeStoresTheEventBesideTheSyslogRecord)
{
	ClusterNode a("nodeA", kActive);
	testkit::SyslogSink sink(a.sb.host("/var/run/syslog"));
	EXPECT_EQ(a.call("volume", {"role"}).at("rc"), "1");
	EXPECT_EQ(a.call("volume", {"logset1", "2", "3", "0x12400018", "3"}).at("rc"), "0");
	EXPECT_EQ(a.rows(), "nodeA|3|2|admin|Disk 3 failed\n") << "the level is the type column, the type the class";
	ASSERT_EQ(sink.texts(1).size(), 1u);
	EXPECT_NE(sink.texts(1)[0].find(" System admin:\tDisk 3 failed"), std::string::npos) << sink.texts(1)[0];

	// The syslog daemon away: the database still gets its copy, and the caller learns -1.
	ClusterNode quiet("nodeA", kActive);
	EXPECT_EQ(quiet.call("volume", {"logset1", "1", "1", "0x12400018", "4"}).at("rc"), "-1");
	EXPECT_EQ(quiet.rows(), "nodeA|1|1|admin|Disk 4 failed\n");
	// No database folder: the write fails after the syslog record went out.
	ClusterNode nodb("nodeA", kActive);
	testkit::SyslogSink sink2(nodb.sb.host("/var/run/syslog"));
	::rmdir(nodb.sb.host("/usr/vexo/vexoha/var/lib/ha/sync").c_str());
	EXPECT_EQ(nodb.call("volume", {"logset1", "1", "1", "0x12400018", "5"}).at("rc"), "-1");
	EXPECT_EQ(sink2.texts(1).size(), 1u);
	int logged = 0;
	for (auto &m : nodb.sb.syslog())
		logged += m.rfind("log_set1.cpp:", 0) == 0 && m.find(" Failed to write syslog to database.") != std::string::npos;
	EXPECT_EQ(logged, 1);
}

TEST(ClusterEventLog, ThePassiveNodeForwardsTheEvent)
{
	ClusterNode b("nodeB", kPassiveB);
	testkit::TempDir wire;
	b.sb.share(wire.path(), "/wire");
	// The messaging layer: the file message's body lands on the wire, and the active node's
	// answer comes back as the receiving daemon writes it.
	b.sb.fake("/usr/bin/crm_node").script("msg=\"${2#--mesg=}\"\n"
					      "case \"$msg\" in -fIlE-:*) cp \"${msg#-fIlE-:}\" /wire/req.body;; esac\n"
					      "printf 'SUCCESS \\n' > /tmp/ha/ha_vexolog_resp\n");
	testkit::SyslogSink sink(b.sb.host("/var/run/syslog"));
	EXPECT_EQ(b.call("volume", {"role"}).at("rc"), "2");
	EXPECT_EQ(b.call("volume", {"logset1", "5", "2", "0x12400018", "7"}).at("rc"), "0");
	const std::string body = testkit::read_file(wire.path() + "/req.body");
	for (const char *line : {"HostName=nodeB", "LogType=2", "LogClass=5", "User=admin", "Event=Disk 7 failed"})
		EXPECT_NE(body.find(line), std::string::npos) << line << " in " << body;
	EXPECT_EQ(sink.texts(1).size(), 1u) << "the local record too";
	EXPECT_EQ(b.rows().find("nodeB|"), std::string::npos) << "nothing stored on the passive node";

	// The active node refuses it.
	b.sb.fake("/usr/bin/crm_node").script("printf 'FAIL    \\n' > /tmp/ha/ha_vexolog_resp\n");
	EXPECT_EQ(b.call("volume", {"logset1", "5", "2", "0x12400018", "8"}).at("rc"), "-1");
}

} // namespace

} // namespace vexo::test::sdk
