// The cluster event log: the database as SQLite and its shell see it, the filters and their
// length limits, the active node's handling of a request file and the passive node's wait for
// the answer.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "cluster.hpp"

namespace vexo::test::hacore {

namespace {

// The file lies in kLogDir, so a test takes the database's folder away by removing kLogDir.
constexpr char kDb[] = "/usr/vexo/vexoha/var/lib/ha/sync/ha_log_message.sqlite";
constexpr char kReq[] = "/tmp/ha/ha_vexolog_req";
constexpr char kResp[] = "/tmp/ha/ha_vexolog_resp";
constexpr const char *kTool = kNodeTool;
constexpr const char *kSent = kToolDone;
// SQLite keeps the text of a CREATE TABLE statement in sqlite_master, so the tests compare this
// string character by character: column order and spacing count.
constexpr char kCreate[] = "CREATE TABLE HALogMessage(HostName,LogType,LogClass,User,Event,Datetime,ReserveField1,"
			   "ReserveField2,ReserveField3)";

// nodeA, the active node, with its database folder, nodeB online as its peer and a node tool
// that marks each call done (after script, when given).
struct Node {
	// Declared before tool, because members are initialised in this order and tool is created from
	// c.sb.
	Cluster c;
	testkit::FakeProgram &tool;

	// The touch comes after the script, so the marker appears only once the script's own work,
	// such as writing an answer file, is over.
	explicit Node(const std::string &script = "", const std::string &peer_state = "ONLINE")
		: tool(c.sb.fake(kTool).script(script + "touch " + kSent + "\n"))
	{
		c.conf(pair_conf());
		c.sb.dir(kLogDir);
		c.sb.dir("/tmp/ha");
		c.sb.fake("/usr/bin/crm_mon").reply(0, "nodeA: ONLINE\nnodeB: " + peer_state + "\n");
	}

	// The real SQLite shell on the database.
	std::string sql(const std::string &statement)
	{
		// A failing statement fails the test but does not stop it; the caller still gets whatever
		// was printed.
		testkit::RunResult r = c.sb.run({"/usr/bin/sqlite3", kDb, statement});
		EXPECT_EQ(r.status, 0) << statement << ": " << r.err;
		return r.out;
	}

	// Collects the text argument of each call addressed to nodeB, in call order. A call without
	// exactly a node and a message argument fails the test, and one to another node is left out,
	// so comparing the whole vector also checks how many messages went out.
	std::vector<std::string> messages() const
	{
		std::vector<std::string> out;
		for (auto &call : tool.calls()) {
			EXPECT_EQ(call.argv.size(), 3u);
			if (call.argv.size() == 3 && call.argv[1] == "--node=nodeB")
				out.push_back(call.argv[2]);
		}
		return out;
	}

	// The lock of one forwarding is free again.
	bool send_lock_free() { return c.rc({"lock", "4", "0"}) == 0; }
};

TEST(HaLogDb, WritesRowsUnderTheExactTableWithLocalTime)
{
	Node n;
	n.c.sb.env("TZ", "XYZ-5"); // five hours east of UTC
	const std::time_t before = std::time(nullptr);
	// The class comes before the type on the command line: 2 and 1 are stored as LogType 1 and
	// LogClass 2. The quotes and the semicolon in the event must reach the row unchanged.
	EXPECT_EQ(n.c.rc({"logwrite", "2", "1", "Volume 1 \"crashed\"; '", "admin"}), 0);
	EXPECT_EQ(n.sql("SELECT sql FROM sqlite_master;"), std::string(kCreate) + "\n");
	// typeof tells an empty text from NULL, which the shell would print alike.
	EXPECT_EQ(n.sql("SELECT HostName,LogType,LogClass,User,Event,typeof(ReserveField1),ReserveField1||ReserveField2||"
			"ReserveField3 FROM HALogMessage;"),
		  "nodeA|1|2|admin|Volume 1 \"crashed\"; '|text|\n");

	auto r = n.c.call({"logread", "nodeA", "2", "0", "10"});
	ASSERT_EQ(r["count"], "1");
	const std::string row = r["row0"];
	// The date is the last field of the row, so the search runs from the end and a bar inside the
	// event could not mislead it.
	const std::string stamp = row.substr(row.rfind('|') + 1);
	std::tm tm{};
	ASSERT_NE(::strptime(stamp.c_str(), "%Y-%m-%d %H:%M:%S", &tm), nullptr) << stamp;
	// A stamp of 15:00 local time is read as 15:00 UTC and moved back five hours to the true 10:00
	// UTC.
	const std::time_t local = ::timegm(&tm) - 5 * 3600; // the stamp read back as UTC
	// One second of slack on each side, as the stamp holds whole seconds.
	EXPECT_GE(local, before - 1) << stamp;
	EXPECT_LE(local, std::time(nullptr) + 1) << stamp;

	// Unlike logwrite, this call names the host itself, so a row can be stored for the other node.
	EXPECT_EQ(n.c.rc({"dbwrite", "nodeB", "3", "1", "root", "second"}), 0);
	EXPECT_EQ(n.sql("SELECT count(*) FROM HALogMessage;"), "2\n");
	// Clearing removes the rows and keeps the table, or the count after it would fail.
	EXPECT_EQ(n.c.rc({"logclear"}), 0);
	EXPECT_EQ(n.sql("SELECT count(*) FROM HALogMessage;"), "0\n");
}

TEST(HaLogDb, ClearAllLeavesAMissingDatabaseMissingAndAnEmptyFileGetsTheTable)
{
	Node n;
	// Clearing must not create the file as a side effect; the write that follows does create it,
	// with its table.
	EXPECT_EQ(n.c.rc({"logclear"}), -1);
	EXPECT_EQ(n.c.logged("ha_log_message", "Can't open database: unable to open database file"), 1);
	EXPECT_FALSE(n.c.sb.exists(kDb));
	EXPECT_EQ(n.c.rc({"logwrite", "1", "1", "after clear", "admin"}), 0);
	EXPECT_EQ(n.sql("SELECT Event FROM HALogMessage;"), "after clear\n");

	Node touched; // another writer touched the file and has not made the table yet
	touched.c.sb.file(kDb, "");
	EXPECT_EQ(touched.c.rc({"logwrite", "1", "1", "first", "admin"}), 0);
	EXPECT_EQ(touched.sql("SELECT sql FROM sqlite_master;"), std::string(kCreate) + "\n");
	EXPECT_TRUE(touched.send_lock_free());
	// Type 3 is the lock on .ha.touch.db.lock. Both locks must be free again after a write that
	// had to make the table.
	EXPECT_EQ(touched.c.rc({"lock", "3", "0"}), 0);

	Node nodir;
	// Without the folder the file cannot be created, and the failure is logged twice: once for the
	// file and once for the whole write.
	std::filesystem::remove_all(nodir.c.sb.host(kLogDir));
	EXPECT_EQ(nodir.c.rc({"logwrite", "1", "1", "lost", "admin"}), -1);
	EXPECT_EQ(nodir.c.logged("ha_log_message", std::string("Failed to touch file [") + kDb + "]"), 1);
	EXPECT_EQ(nodir.c.logged("ha_log_message", "Failed to write log message into database."), 1);
}

TEST(HaLogDb, FiltersSelectHostsAndClassesNewestFirst)
{
	Node n;
	// This write only makes the table; its row is deleted before the known rows go in.
	ASSERT_EQ(n.c.rc({"logwrite", "1", "1", "x", "y"}), 0);
	// The rows are inserted out of date order, so a result in insertion order would fail. The host
	// 'other' and the class 1 row are there to be filtered out.
	n.sql("DELETE FROM HALogMessage;"
	      "INSERT INTO HALogMessage VALUES('nodeA','1','2','admin','a-old','2026-01-01 10:00:00','','','');"
	      "INSERT INTO HALogMessage VALUES('nodeB','1','2','root','b-new','2026-01-03 10:00:00','','','');"
	      "INSERT INTO HALogMessage VALUES('nodeA','1','1','admin','a-class1','2026-01-04 10:00:00','','','');"
	      "INSERT INTO HALogMessage VALUES('o''brien','1','2',NULL,'quoted','2026-01-02 10:00:00',NULL,'','');"
	      "INSERT INTO HALogMessage VALUES('other','1','2','u','other','2026-01-05 10:00:00','','','');");

	auto r = n.c.call({"logread", "nodeA,nodeB,o'brien", "2", "0", "10"});
	EXPECT_EQ(r["rc"], "0");
	ASSERT_EQ(r["count"], "3");
	EXPECT_EQ(r["row0"], "nodeB|1|2|root|b-new|2026-01-03 10:00:00");
	EXPECT_EQ(r["row1"], "o'brien|1|2||quoted|2026-01-02 10:00:00"); // NULL reads as empty
	EXPECT_EQ(r["row2"], "nodeA|1|2|admin|a-old|2026-01-01 10:00:00");

	// With both classes four rows match, newest first: a-class1, b-new, quoted, a-old. Offset 1
	// skips the first and limit 2 keeps the next two.
	r = n.c.call({"logread", "nodeA,nodeB,o'brien", "2,1", "1", "2"});
	ASSERT_EQ(r["count"], "2");
	EXPECT_EQ(r["row0"].substr(0, 12), "nodeB|1|2|ro");
	EXPECT_EQ(r["row1"].substr(0, 8), "o'brien|");

	// An empty page is a success: one row matches, but offset 10 is past it and limit 0 takes
	// none.
	r = n.c.call({"logread", "nodeA", "2", "10", "0"});
	EXPECT_EQ(r["rc"], "0");
	EXPECT_EQ(r["count"], "0");
	EXPECT_EQ(r["null"], "1");

	struct Count {
		std::string hosts, classes;
		std::string count;
	};
	// The last two host names are SQL fragments. They must be compared as plain names, which match
	// no row; if they ran as SQL, the counts would not be 0.
	for (const Count &k : std::vector<Count>{{"nodeA,nodeB", "2", "2"},
						{"nodeA", "1,2", "2"},
						{"o'brien", "2", "1"},
						{"x' OR '1'='1", "2", "0"},
						{"nodeA') OR ('1'='1", "1,2", "0"}}) {
		r = n.c.call({"logcount", k.hosts, k.classes});
		EXPECT_EQ(r["rc"], "0") << k.hosts;
		EXPECT_EQ(r["count"], k.count) << k.hosts;
	}
}

TEST(HaLogDb, QueriesStopAtTheirLengthLimits)
{
	Node n;
	ASSERT_EQ(n.c.rc({"logwrite", "2", "1", "x", "y"}), 0);
	const std::string too_long = "The database query string is too long";
	const std::string no_filter = "Failed to set query string.";
	// One host: its term is 11 + length; the class part "LogClass='2'" is 12.
	struct Case {
		const char *what;
		size_t name;
		int rc;
		int filter_failed; // the part's own limit (+4) rather than the query's (+54)
	};
	// Both limits are 1024, which the sum must stay below. 946 gives 957 + 12 + 54 = 1023 and
	// fits, 947 gives 1024. For the part alone, 1008 gives 1019 + 4 = 1023 and passes, so the
	// query's limit refuses it; 1009 reaches 1024 and fails in the part, which adds the second
	// message.
	for (const Case &k : std::vector<Case>{{"count fits", 946, 0, 0},
					       {"count +54", 947, -1, 0},
					       {"part at +4", 1008, -1, 0},
					       {"part past +4", 1009, -1, 1}}) {
		Node m;
		auto r = m.c.call({"logcount", std::string(k.name, 'h'), "2"});
		EXPECT_EQ(r["rc"], std::to_string(k.rc)) << k.what;
		EXPECT_EQ(m.c.logged("ha_log_message", too_long), k.rc ? 1 : 0) << k.what;
		EXPECT_EQ(m.c.logged("ha_log_message", no_filter), k.filter_failed) << k.what;
	}
	// A read adds the digits of offset and limit ("0" and "10").
	EXPECT_EQ(n.c.call({"logread", std::string(943, 'h'), "2", "0", "10"})["rc"], "0");
	// The three digits cost three characters against a count: 955 + 12 + 3 + 54 = 1024 is refused,
	// while 943 stops at 1023.
	EXPECT_EQ(n.c.call({"logread", std::string(944, 'h'), "2", "0", "10"})["rc"], "-1");

	// Empty arrays and bad numbers.
	EXPECT_EQ(n.c.rc({"logcount", "", "2"}), -1);
	EXPECT_EQ(n.c.rc({"logcount", "nodeA", ""}), -1);
	EXPECT_EQ(n.c.rc({"logread", "nodeA", "2", "-1", "5"}), -1);
	EXPECT_EQ(n.c.rc({"logread", "nodeA", "2", "0", "-5"}), -1);
	// One message for each of the four calls above: an empty host list, an empty class list, a
	// negative offset and a negative limit.
	EXPECT_EQ(n.c.logged("ha_log_message", "Error parameter."), 4);
}

// The first line is the mark, padded with spaces to eight characters. An empty user_line drops the
// User line altogether, which differs from a User line with no value.
std::string request(const std::string &first, const std::string &user_line = "User=admin\n")
{
	return first + "\nHostName=nodeB\nLogType=1\nLogClass=2\n" + user_line + "Event=Disk 3 failed\n";
}

// Here 1 means stored and 0 means failed, unlike the 0 and -1 of the write calls. In each case the
// request file is removed and the peer gets an answer, so the sender need not wait for its
// timeout.
TEST(HaLogReceive, StoresAndAnswersTheFixedRequestFile)
{
	struct Case {
		const char *what;
		std::string file;
		int rc;
		const char *logged;
	};
	const std::vector<Case> cases = {
		{"stored", request("LOGREQ  "), 1, nullptr},
		{"no user", request("LOGREQ  ", ""), 0, "Failed to get User from /tmp/ha/ha_vexolog_req"},
		{"empty user", request("LOGREQ  ", "User=\n"), 0, "Failed to get User from /tmp/ha/ha_vexolog_req"},
		{"other mark", request("LOGRESP "), 0, "unknown mark."},
		{"empty file", "", 0, "unknown mark."},
	};
	for (const auto &k : cases) {
		// A new node per case, so that message and log counts start from zero.
		Node n;
		n.c.sb.file(kReq, k.file);
		EXPECT_EQ(n.c.call_waiting({"logrecv", kReq}, kSent)["rc"], std::to_string(k.rc)) << k.what;
		EXPECT_FALSE(n.c.sb.exists(kReq)) << k.what;
		EXPECT_EQ(n.messages(), std::vector<std::string>{k.rc ? "--mesg=LOGRESP SUCCESS " : "--mesg=LOGRESP FAIL    "})
			<< k.what;
		if (k.logged) {
			EXPECT_EQ(n.c.logged("ha_log_message", k.logged), 1) << k.what;
		}
		if (k.rc) {
			EXPECT_EQ(n.sql("SELECT HostName,LogType,LogClass,User,Event FROM HALogMessage;"),
				  "nodeB|1|2|admin|Disk 3 failed\n");
		}
	}
}

TEST(HaLogReceive, RefusesAnyOtherPathAndLinks)
{
	Node n;
	n.c.sb.file("/etc/important", request("LOGREQ  "));
	EXPECT_EQ(n.c.call_waiting({"logrecv", "/etc/important"}, kSent)["rc"], "0");
	EXPECT_EQ(n.c.sb.read("/etc/important"), request("LOGREQ  ")); // neither rewritten nor removed
	EXPECT_EQ(n.c.logged("ha_log_message", "Refused request file [/etc/important]"), 1);

	Node linked;
	linked.c.sb.file("/etc/important", request("LOGREQ  "));
	// The path is now the fixed one and the content a valid request, so only the link itself can
	// cause the refusal.
	linked.c.sb.symlink("/etc/important", kReq);
	EXPECT_EQ(linked.c.call_waiting({"logrecv", kReq}, kSent)["rc"], "0");
	EXPECT_EQ(linked.c.sb.read("/etc/important"), request("LOGREQ  "));
	EXPECT_EQ(linked.messages(), std::vector<std::string>{"--mesg=LOGRESP FAIL    "});

	Node none;
	// With no request file to read, the peer is still told of the failure.
	EXPECT_EQ(none.c.call_waiting({"logrecv", "-"}, kSent)["rc"], "0");
	EXPECT_EQ(none.c.logged("ha_log_message", "Failed to send log message."), 1);
	EXPECT_EQ(none.messages(), std::vector<std::string>{"--mesg=LOGRESP FAIL    "});
}

TEST(HaLogSend, WaitsForTheAnswerAndCleansUp)
{
	struct Case {
		const char *answer; // what the peer's daemon writes to the answer file; null: nothing
		int rc;
	};
	// ANYTHING gives 0, so the sender does not insist on the word SUCCESS; the failure text and a
	// missing answer give -1.
	for (const Case &k : std::vector<Case>{{"SUCCESS ", 0}, {"FAIL    ", -1}, {"ANYTHING", 0}, {nullptr, -1}}) {
		// The request is copied before the answer is written, because the sender removes it once
		// it has the answer.
		std::string script = std::string("cp ") + kReq + " /tmp/req.copy\n";
		if (k.answer)
			script += std::string("printf '%s\\n' '") + k.answer + "' > " + kResp + "\n";
		Node n(script);
		n.c.sb.kemu(k.answer ? "trace sleep\n" : "sleep skip\ntrace sleep\n"); // the timeout without waiting
		// If this old answer were not dropped before the wait, the case without an answer would
		// return 0 instead of -1.
		n.c.sb.file(kResp, "SUCCESS \n"); // left by an earlier exchange
		EXPECT_EQ(n.c.call_waiting({"logsend", "2", "1", "Disk 3 failed", "admin"}, kSent)["rc"], std::to_string(k.rc))
			<< (k.answer ? k.answer : "none");
		if (k.answer) { // without one the sender may have cleaned up before the tool looked
			// Offset 18 is the host name's value: nine characters for the mark and its line break,
			// then nine for "HostName=". The sender is nodeA here.
			EXPECT_EQ(n.c.sb.read("/tmp/req.copy"), request("LOGREQ  ").replace(18, 5, "nodeA"));
		}
		EXPECT_EQ(n.messages(), std::vector<std::string>{"--mesg=-fIlE-:/tmp/ha/ha_vexolog_req"});
		EXPECT_FALSE(n.c.sb.exists(kReq));
		EXPECT_FALSE(n.c.sb.exists(kResp));
		EXPECT_TRUE(n.send_lock_free());
		if (!k.answer) {
			// Eleven one-second sleeps pass before the sender gives up; they are skipped but still
			// counted.
			EXPECT_EQ(n.c.sleeps(1), 11);
			EXPECT_EQ(n.c.logged("ha_log_message", "Wait for syslog response from remote node timeout."), 1);
		} else if (k.rc) {
			EXPECT_EQ(n.c.logged("ha_log_message", "Failed to send syslog to active node."), 1);
		}
	}
}

TEST(HaLogSend, NeedsAnOnlinePeerAndItsArguments)
{
	Node offline("", "OFFLINE");
	// The peer's state is checked before anything is written, so neither a request file nor a
	// message is left behind.
	EXPECT_EQ(offline.c.rc({"logsend", "2", "1", "event", "admin"}), -1);
	EXPECT_FALSE(offline.c.sb.exists(kReq));
	EXPECT_TRUE(offline.messages().empty());

	Node standby("", "ONLINE STANDBY"); // warning online still forwards
	standby.c.sb.kemu("sleep skip\n");
	// The -1 comes from the missing answer, not from the peer's state; the single message shows
	// that the event was forwarded.
	EXPECT_EQ(standby.c.call_waiting({"logsend", "2", "1", "event", "admin"}, kSent)["rc"], "-1");
	EXPECT_EQ(standby.messages().size(), 1u);

	EXPECT_EQ(offline.c.rc({"logsend", "2", "1", "-", "admin"}), -1);
	EXPECT_EQ(offline.c.rc({"logsend", "2", "1", "event", "-"}), -1);
	// The count of 2 covers just the two calls above: the first send on this node failed for its
	// offline peer and logged no parameter error.
	EXPECT_EQ(offline.c.logged("ha_log_message", "Error parameter."), 2);
	// This call reports failure as 0, where logsend uses -1.
	EXPECT_EQ(offline.c.rc({"logsendfile", "-"}), 0);
	EXPECT_EQ(offline.c.logged("ha_log_message", "Fail to send log message."), 1);
}

} // namespace

} // namespace vexo::test::hacore
