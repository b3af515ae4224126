// Messages to the peer: the node tool's two arguments as bytes, file messages and the removal of
// a received file's first line, with injected failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "cluster.hpp"

namespace vexo::test::hacore {

namespace {

// The fake is installed under this path and it is also argv[0] of each expected call, so one
// constant serves both sides of the comparison.
constexpr const char *kTool = kNodeTool;
constexpr const char *kSent = kToolDone;

// nodeA with nodeB as its peer; the fake node tool marks each call done.
struct Peer {
	// Must stay declared before tool: members are built in declaration order, and tool is bound to
	// a fake that is created in c's sandbox.
	Cluster c;
	testkit::FakeProgram &tool;

	// The fake's script touches kSent on each run. Tests hand the same path to call_waiting, so
	// that they read the recorded calls only once the tool has run. The state word goes into
	// crm_mon's line for nodeB, which decides whether the peer counts as reachable.
	explicit Peer(const std::string &peer_state = "ONLINE")
		: tool(c.sb.fake(kTool).script(std::string("touch ") + kSent + "\n"))
	{
		c.conf(pair_conf());
		c.sb.fake("/usr/bin/crm_mon").reply(0, "nodeA: ONLINE\nnodeB: " + peer_state + "\n");
	}

	// Complete argument vectors in call order, program path included, so a split, joined or extra
	// argument shows up as a difference.
	std::vector<std::vector<std::string>> sent() const
	{
		std::vector<std::vector<std::string>> out;
		for (auto &call : tool.calls())
			out.push_back(call.argv);
		return out;
	}
};

std::vector<std::string> to_peer(const std::string &text)
{
	return {kTool, "--node=nodeB", "--mesg=" + text};
}

// Gives the permission bits with setuid, setgid and sticky but without the file type. A failed
// stat is reported here and then yields 0 from the zeroed record.
unsigned mode_of(const testkit::Sandbox &sb, const std::string &path)
{
	struct stat st {};
	EXPECT_EQ(::stat(sb.host(path).c_str(), &st), 0) << path;
	return st.st_mode & 07777;
}

TEST(HaPeerMessage, DirectMessagesReachTheToolAsExactBytes)
{
	struct Case {
		std::vector<std::string> call;
		std::string text; // what --mesg= carries
	};
	const std::string payload40(40, 'x');
	// The request tag is padded to 16 characters before the payload starts: "ARPREQ" takes 10
	// spaces and "SETGWREQ" 8. The 40-character payload keeps 31, so that message is 16 + 31 = 47
	// bytes long.
	const std::vector<Case> cases = {
		{{"arp", "10.0.0.5"}, "ARPREQ          10.0.0.5"},
		{{"gateway", "10.0.0.254"}, "SETGWREQ        10.0.0.254"},
		{{"gateway", payload40}, "SETGWREQ        " + payload40.substr(0, 31)}, // payload cut at 31
		{{"send", "hello world", "5"}, "hello"},                                  // len bounds the text
		{{"send", "a'b $(touch /tmp/x) `id`;\"", "100"}, "a'b $(touch /tmp/x) `id`;\""}, // no shell
	};
	for (const auto &k : cases) {
		// A new Peer for each case, so that sent() holds exactly one call and no earlier marker
		// file can end the wait too soon.
		Peer p;
		EXPECT_EQ(p.c.call_waiting(k.call, kSent)["rc"], "0") << k.text;
		EXPECT_EQ(p.sent(), std::vector<std::vector<std::string>>{to_peer(k.text)}) << k.text;
		// This file would appear only if a shell had expanded the $(touch /tmp/x) in the last
		// case's text.
		EXPECT_FALSE(p.c.sb.exists("/tmp/x"));
	}
}

TEST(HaPeerMessage, NothingIsSentWithoutTextOrToAPeerNotOnline)
{
	Peer p;
	EXPECT_EQ(p.c.rc({"send", "hello", "0"}), -1);
	EXPECT_EQ(p.c.logged("ais_msg", "Invalid argument"), 1);
	EXPECT_EQ(p.c.rc({"gateway", "-"}), -1);
	EXPECT_EQ(p.c.logged("ha", "Error parameter"), 1);

	Peer offline("OFFLINE");
	// A peer that is not online is no error for these two requests: they return 0 and skip the
	// tool, so the return code alone doesn't tell whether anything was sent.
	EXPECT_EQ(offline.c.rc({"arp", "10.0.0.5"}), 0);
	EXPECT_EQ(offline.c.rc({"gateway", "10.0.0.254"}), 0);
	EXPECT_TRUE(p.sent().empty());
	EXPECT_TRUE(offline.sent().empty());

	Cluster lone; // no peer host name
	lone.conf("host0=\"nodeA\"\n");
	// Unlike an offline peer, a peer without a configured name makes the send fail.
	EXPECT_EQ(lone.rc({"send", "hello", "5"}), -1);
	EXPECT_EQ(lone.logged("ais_msg", "Failed to get remote host"), 1);
}

TEST(HaPeerMessage, SetDefaultGatewayStoresThenTells)
{
	Peer p;
	EXPECT_EQ(p.c.call_waiting({"setgateway", "192.168.1.1"}, kSent)["rc"], "0");
	EXPECT_NE(p.c.sb.read(kConf).find("ha_gateway=\"192.168.1.1\""), std::string::npos)
		<< p.c.sb.read(kConf);
	EXPECT_EQ(p.sent(), std::vector<std::vector<std::string>>{to_peer("SETGWREQ        192.168.1.1")});
}

TEST(HaPeerMessage, FileMessagePutsTheTagLineFirst)
{
	Peer p;
	p.c.sb.file("/tmp/ha/req", "HostName=nodeB\nUser=admin\n", 0644);
	// The 8 bytes are the tag with its two trailing spaces; the newline after it is added by the
	// call. Only the path travels in the message, behind the "-fIlE-:" prefix, while the content
	// stays in the file.
	EXPECT_EQ(p.c.call_waiting({"send", "LOGREQ  ", "8", "/tmp/ha/req"}, kSent)["rc"], "0");
	EXPECT_EQ(p.c.sb.read("/tmp/ha/req"), "LOGREQ  \nHostName=nodeB\nUser=admin\n");
	EXPECT_EQ(mode_of(p.c.sb, "/tmp/ha/req"), 0600u);
	EXPECT_EQ(p.sent(), std::vector<std::vector<std::string>>{to_peer("-fIlE-:/tmp/ha/req")});

	// The file is rewritten before the peer is told, so a missing file ends the call early and the
	// count stays at the one message from above.
	EXPECT_EQ(p.c.rc({"send", "LOGREQ  ", "8", "/tmp/ha/missing"}), -1);
	EXPECT_EQ(p.sent().size(), 1u);
}

TEST(HaPeerMessage, RemoveFirstLineCutsToTheBuffer)
{
	Cluster c;
	c.sb.file("/tmp/m", "LOGREQ  \nA=1\nB=2\n", 0644);
	// A buffer of 4 holds "LOG" and the terminator. The file still loses its whole first line, so
	// the cut part of the line is in neither place afterwards.
	auto r = c.call({"rmfirst", "/tmp/m", "4"});
	EXPECT_EQ(r["rc"], "0");
	EXPECT_EQ(r["line"], "LOG");
	EXPECT_EQ(c.sb.read("/tmp/m"), "A=1\nB=2\n");
	EXPECT_EQ(mode_of(c.sb, "/tmp/m"), 0600u);

	c.sb.file("/tmp/e", "");
	r = c.call({"rmfirst", "/tmp/e", "16"});
	EXPECT_EQ(r["rc"], "0");
	EXPECT_EQ(r["line"], "keep"); // an empty file leaves the buffer
	EXPECT_EQ(c.rc({"rmfirst", "/tmp/none", "16"}), -1);
	EXPECT_EQ(c.rc({"rmfirst", "-", "16"}), -1);
	EXPECT_EQ(c.rc({"rmfirst", "/tmp/m", "0"}), -1);
}

TEST(HaPeerMessage, FailedRewritesLeaveTheFileUntouched)
{
	const std::string body = "LOGREQ  \nA=1\n";
	// The write and fsync rules name "/tmp/m." with a trailing dot, the start of the temporary
	// file's name, while the rename rule names the target itself. Together they break the rewrite
	// at each stage before the new content takes the old one's place.
	for (const std::string rule : {"fail write 1 EIO path=/tmp/m.", "fail rename 1 EIO path=/tmp/m",
				       "fail fsync 1 EIO path=/tmp/m."}) {
		// Both rewriters are put through each rule: the one that adds the tag line and the one
		// that removes it.
		for (const bool prepend : {false, true}) {
			Peer p;
			p.c.kemu_line(rule);
			p.c.sb.file("/tmp/m", body, 0644);
			const int rc = prepend ? p.c.rc({"send", "LOGREQ  ", "8", "/tmp/m"}) : p.c.rc({"rmfirst", "/tmp/m", "64"});
			EXPECT_EQ(rc, -1) << rule;
			EXPECT_EQ(p.c.sb.read("/tmp/m"), body) << rule;
			// A finished rewrite leaves mode 0600, so 0644 shows that the original file is still
			// in place and not a copy with equal text.
			EXPECT_EQ(mode_of(p.c.sb, "/tmp/m"), 0644u) << rule;
			EXPECT_TRUE(p.sent().empty()) << rule;
			int others = 0;
			// Counts names that begin with "m.", which are temporary files left behind; "m" itself
			// doesn't match.
			for (const auto &e : std::filesystem::directory_iterator(p.c.sb.host("/tmp")))
				others += e.path().filename().string().rfind("m.", 0) == 0;
			EXPECT_EQ(others, 0) << rule;
		}
	}
}

} // namespace

} // namespace vexo::test::hacore
