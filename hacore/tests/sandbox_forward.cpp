// One event forwarded from the passive node to the active node, each node its own appliance
// root: a folder both roots share stands for the messaging layer. The passive node's node tool
// drops the file message there and, as that node's message daemon, writes the answer that comes
// back; on the active node the peer program plays the daemon that hands the request to the
// library, whose node tool carries the answer back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cluster.hpp"
#include "testkit/tempdir.hpp"

namespace vexo::test::hacore {

namespace {

// Waits up to 10 s for a host file; its content, or "" when it never came.
std::string await(const std::string &path)
{
	while (!std::filesystem::exists(path)) // no deadline: a test that never sees it times out
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	std::ifstream in(path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

struct Pair {
	testkit::TempDir wire;
	Cluster passive{"nodeB"};
	Cluster active{"nodeA"};

	explicit Pair(bool active_db = true)
	{
		for (Cluster *c : {&passive, &active}) {
			c->conf(pair_conf());
			c->sb.share(wire.path(), "/wire");
			c->sb.fake("/usr/bin/crm_mon").reply(0, "nodeA: ONLINE\nnodeB: ONLINE\n");
			c->sb.dir("/tmp/ha");
		}
		passive.sb.kemu("trace sleep\n"); // the sender really waits for the answer
		passive.sb.fake(kNodeTool).script(std::string(
			"msg=\"${2#--mesg=}\"\n"
			"case \"$msg\" in -fIlE-:*) cp \"${msg#-fIlE-:}\" /wire/req.body;"
			" printf '%s' \"$msg\" > /wire/req.tmp; mv /wire/req.tmp /wire/req.msg;; esac\n"
			"i=0; while [ ! -e /wire/resp.msg ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n"
			// The node tool runs with PATH alone in its environment; a sanitizer build's
			// peer program needs its link-order option back beside the preload.
			"[ -e /wire/resp.msg ] && ASAN_OPTIONS=verify_asan_link_order=0 '" HACORE_PEER
			"' \"$(cat /wire/resp.msg)\"\n"
			"touch ") + kToolDone + "\n");
		active.sb.fake(kNodeTool).script(std::string(
			"printf '%s' \"${2#--mesg=}\" > /wire/resp.tmp; mv /wire/resp.tmp /wire/resp.msg\n"
			"touch ") + kToolDone + "\n");
		if (active_db)
			active.sb.dir(kLogDir);
	}

	// The passive node forwards one event while the active node's daemon answers it.
	int forward(const std::string &event = "Disk 3 failed")
	{
		std::map<std::string, std::string> sent;
		std::thread sender([&] { sent = passive.call_waiting({"logsend", "2", "1", event, "admin"}, kToolDone); });
		const std::string msg = await(wire / "req.msg");
		EXPECT_EQ(msg, "-fIlE-:/tmp/ha/ha_vexolog_req");
		if (!msg.empty()) {
			auto r = active.run_call({"/bin/sh", "-c",
				std::string("\"$@\"; i=0; while [ ! -e ") + kToolDone +
					" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done",
				"sh", HACORE_PEER, msg, "/wire/req.body"});
			active_rc = r["rc"];
		}
		sender.join();
		return std::stoi(sent.at("rc"));
	}

	std::string active_rc;
};

TEST(HaLogForward, ThePassiveEventLandsInTheActiveDatabase)
{
	Pair p;
	EXPECT_EQ(p.forward(), 0);
	EXPECT_EQ(p.active_rc, "1");
	testkit::RunResult rows = p.active.sb.run({"/usr/bin/sqlite3", std::string(kLogDir) + "/ha_log_message.sqlite",
						  "SELECT HostName,LogType,LogClass,User,Event FROM HALogMessage;"});
	EXPECT_EQ(rows.out, "nodeB|1|2|admin|Disk 3 failed\n") << rows.err;
	EXPECT_EQ(await(p.wire / "resp.msg"), "LOGRESP SUCCESS ");
	for (Cluster *c : {&p.passive, &p.active}) {
		EXPECT_FALSE(c->sb.exists("/tmp/ha/ha_vexolog_req"));
		EXPECT_FALSE(c->sb.exists("/tmp/ha/ha_vexolog_resp"));
	}
	EXPECT_EQ(p.passive.rc({"lock", "4", "0"}), 0);
}

// A multi-line event arrives with its line breaks as spaces, as the active node stores its own.
TEST(HaLogForward, LineBreaksOfAnEventBecomeSpacesOnBothNodes)
{
	Pair p;
	const std::string event = "Disk 3 failed:\r\nreplace it\nsoon\rplease";
	EXPECT_EQ(p.forward(event), 0);
	EXPECT_EQ(p.active.rc({"logwrite", "2", "1", event, "admin"}), 0);
	testkit::RunResult rows = p.active.sb.run({"/usr/bin/sqlite3", std::string(kLogDir) + "/ha_log_message.sqlite",
						  "SELECT HostName,quote(Event) FROM HALogMessage ORDER BY rowid;"});
	EXPECT_EQ(rows.out, "nodeB|'Disk 3 failed:  replace it soon please'\nnodeA|'Disk 3 failed:  replace it soon please'\n") << rows.err;
}

TEST(HaLogForward, AFailedStoreIsReportedOnThePassiveNode)
{
	Pair p(false); // the active node has no database folder
	EXPECT_EQ(p.forward(), -1);
	EXPECT_EQ(p.active_rc, "0");
	EXPECT_EQ(await(p.wire / "resp.msg"), "LOGRESP FAIL    ");
	EXPECT_EQ(p.passive.logged("ha_log_message", "Failed to send syslog to active node."), 1);
	EXPECT_EQ(p.active.logged("ha_log_message", "Failed to write log message into database."), 1);
	for (Cluster *c : {&p.passive, &p.active}) {
		EXPECT_FALSE(c->sb.exists("/tmp/ha/ha_vexolog_req"));
		EXPECT_FALSE(c->sb.exists("/tmp/ha/ha_vexolog_resp"));
	}
	EXPECT_EQ(p.passive.rc({"lock", "4", "0"}), 0);
}

} // namespace

} // namespace vexo::test::hacore
