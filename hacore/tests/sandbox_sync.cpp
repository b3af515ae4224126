// The configuration-sync daemon's client against a stand-in daemon: a shell that holds the
// command pipe open, reads the command byte and answers on the reply pipe as a case scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cluster.hpp"

namespace vexo::test::hacore {

namespace {

constexpr char kLock[] = "/tmp/ha.lsyncd.lock";
constexpr char kCmdFifo[] = "/tmp/ha.lsyncd.fifoCmd";
constexpr char kDataFifo[] = "/tmp/ha.lsyncd.fifoData";

// Runs one call with a daemon whose answer, after it read the command byte (kept in
// /tmp/cmd.byte), is the shell text answer (its output goes nowhere by itself). reader: the
// daemon holds the command pipe open. await: the root waits for the daemon after the call, which
// does not wait for it itself (the root's end would stop the daemon).
std::map<std::string, std::string> with_daemon(Cluster &c, const std::vector<std::string> &args, const std::string &answer,
						bool reader = true, const std::vector<std::string> &lead = {}, bool await = false)
{
	std::string sh = "mkdir -p /var/run/ha\n[ -e " + std::string(kCmdFifo) + " ] || mkfifo " + kCmdFifo +
			 "\n[ -e " + kDataFifo + " ] || mkfifo " + kDataFifo + "\n";
	if (reader)
		sh += std::string("exec 3<>") + kCmdFifo + "\n( dd bs=1 count=1 <&3 2>/dev/null | od -An -tu1 | tr -d ' ' > /tmp/cmd.byte\n" +
		      answer + "\n) &\n";
	else
		sh += "sleep 30 &\n";
	sh += "echo $! > /var/run/ha/lsyncd.pid\n\"$@\"\n";
	if (await)
		sh += "rc=$?\nwait\nexit $rc\n";
	std::vector<std::string> argv = {"/bin/sh", "-c", sh, "sh"};
	argv.insert(argv.end(), lead.begin(), lead.end());
	argv.push_back(HACORE_CALL);
	argv.insert(argv.end(), args.begin(), args.end());
	return c.run_call(argv);
}

// The answer that writes text on the reply pipe and closes it.
std::string reply(const std::string &text)
{
	return "printf '" + text + "' > " + kDataFifo;
}

TEST(HaSync, StatusReplyFillsTheFlagsAndTheErrorList)
{
	Cluster c;
	auto r = with_daemon(c, {"syncstatus"}, reply("3\\nsync:true\\nerror desc:disk full: /volume1\\nready:false\\n"));
	EXPECT_EQ(r["rc"], "0");
	EXPECT_EQ(r["flag.sync"], "1");
	EXPECT_EQ(r["flag.ready"], "0");
	EXPECT_EQ(r["errors"], "1");
	EXPECT_EQ(r["error0"], "disk full: /volume1");
	EXPECT_EQ(c.sb.read("/tmp/cmd.byte"), "1\n");
	EXPECT_FALSE(c.sb.exists(kLock));
}

TEST(HaSync, EventRepliesAreAppendedLinesWithoutAColonCounted)
{
	struct Case {
		const char *fn;
		const char *byte;
	};
	for (const Case &k : {Case{"syncevents", "2\n"}, Case{"syncabandoned", "3\n"}}) {
		Cluster c;
		// Three lines announced: the second has no colon; the fourth is not read.
		auto r = with_daemon(c, {k.fn}, reply("3\\n/etc/a.conf:modify\\nnoise\\n/etc/b:c:d\\nextra:1\\n"));
		EXPECT_EQ(r["rc"], "0") << k.fn;
		EXPECT_EQ(r["count"], "3") << k.fn;
		EXPECT_EQ(r["event0"], "old|");
		EXPECT_EQ(r["event1"], "/etc/a.conf|modify");
		EXPECT_EQ(r["event2"], "/etc/b|c:d");
		EXPECT_EQ(c.sb.read("/tmp/cmd.byte"), k.byte);
		EXPECT_FALSE(c.sb.exists(kLock));
	}
	// A count of 0, and a line longer than the daemon may send, cut to what is used.
	Cluster c;
	EXPECT_EQ(with_daemon(c, {"syncevents"}, reply("0\\n"))["count"], "1");
	const std::string longv(300, 'v');
	auto r = with_daemon(c, {"syncevents"}, reply("1\\nn:" + longv + "\\n"));
	EXPECT_EQ(r["rc"], "0");
	EXPECT_EQ(r["event1"], "n|" + std::string(253, 'v'));
}

TEST(HaSync, EachFailingStepHasItsCodeAndLeavesNoLockBehind)
{
	struct Case {
		const char *name;
		std::string answer;
		const char *rc;
	};
	const std::vector<Case> cases = {
		{"no reply", "sleep 5", "-7"},
		{"stalled in a line", "{ printf '2\\na:b\\nc:'; sleep 3; } > " + std::string(kDataFifo), "-8"},
		{"ended in a line", reply("2\\na:b\\nc:"), "-9"},
		{"ended before the count", reply(""), "-9"},
	};
	for (const Case &k : cases) {
		Cluster c;
		auto r = with_daemon(c, {"syncevents"}, k.answer);
		EXPECT_EQ(r["rc"], k.rc) << k.name;
		EXPECT_FALSE(c.sb.exists(kLock)) << k.name;
	}

	// Not running: no pid file, and one naming no process.
	Cluster c;
	EXPECT_EQ(c.rc({"syncstatus"}), -2);
	EXPECT_EQ(c.rc({"synccheck"}), -2);
	c.sb.file("/var/run/ha/lsyncd.pid", "999999\n");
	EXPECT_EQ(c.rc({"syncevents"}), -2);
	EXPECT_FALSE(c.sb.exists(kLock));

	// Nobody reads the command pipe.
	EXPECT_EQ(with_daemon(c, {"syncevents"}, "", false)["rc"], "-5");
	EXPECT_FALSE(c.sb.exists(kLock));
}

TEST(HaSync, AReplyThatNeverEndsIsGivenUp)
{
	// A line that never ends: far more bytes than the largest well-formed reply. The pipe is
	// widened so that the stream is always ahead of the client's byte-by-byte reads, which
	// would otherwise stall while a busy machine keeps the writer waiting.
	{
		Cluster c;
		c.sb.file("/tmp/stream.py", "import fcntl, os\n"
					   "fd = os.open('" + std::string(kDataFifo) + "', os.O_WRONLY)\n"
					   "fcntl.fcntl(fd, fcntl.F_SETPIPE_SZ, 1 << 20)\n"
					   "os.write(fd, b'1\\n')\n"
					   "chunk = b'x' * 65536\n"
					   "while True:\n"
					   "    os.write(fd, chunk)\n");
		auto r = with_daemon(c, {"syncevents"}, "python3 /tmp/stream.py 2>/dev/null");
		EXPECT_EQ(r["rc"], "-9");
		EXPECT_EQ(r["count"], "1");
		EXPECT_FALSE(c.sb.exists(kLock));
	}
	// Lines that keep coming in time, until the exchange's deadline: every reading of the clock
	// here moves it on by a second, so the deadline falls a few lines into the reply.
	{
		Cluster c;
		c.kemu_line("clock tick 1000000");
		auto r = with_daemon(c, {"syncevents"}, "{ echo 9999; yes a:b | head -n 9999; } > " + std::string(kDataFifo));
		EXPECT_EQ(r["rc"], "-7");
		EXPECT_LT(std::stoi(r["count"]), 100);
		EXPECT_FALSE(c.sb.exists(kLock));
	}
}

TEST(HaSync, PipesAndTheLockFileAreUsedOnlyAsWhatTheyShouldBe)
{
	// The reply pipe is a link, or a plain file.
	for (const char *lay : {"ln -s /tmp/elsewhere /tmp/ha.lsyncd.fifoData", "touch /tmp/ha.lsyncd.fifoData"}) {
		Cluster c;
		c.sb.run({"/bin/sh", "-c", lay});
		EXPECT_EQ(with_daemon(c, {"syncevents"}, reply("0\\n"))["rc"], "-4") << lay;
		EXPECT_FALSE(c.sb.exists(kLock)) << lay;
	}
	// The command pipe is a link to a pipe that is read.
	{
		Cluster c;
		c.sb.run({"/bin/sh", "-c", "mkfifo /tmp/real.fifo && ln -s /tmp/real.fifo /tmp/ha.lsyncd.fifoCmd"});
		EXPECT_EQ(with_daemon(c, {"syncevents"}, reply("0\\n"))["rc"], "-5");
	}
	// Another exchange holds the lock: it stays where it is.
	{
		Cluster c;
		c.sb.file(kLock, "");
		for (const char *fn : {"synccheck", "syncevents"})
			EXPECT_EQ(with_daemon(c, {fn}, reply("0\\n"), true, {"flock", "-x", kLock})["rc"], "-3") << fn;
		EXPECT_TRUE(c.sb.exists(kLock));
	}
	// The lock file is a link: never followed.
	{
		Cluster c;
		c.sb.run({"/bin/sh", "-c", "ln -s /tmp/target /tmp/ha.lsyncd.lock"});
		EXPECT_EQ(with_daemon(c, {"synccheck"}, "")["rc"], "-11");
		EXPECT_FALSE(c.sb.exists("/tmp/target"));
	}
	// The consistency check sends its byte and reads nothing.
	{
		Cluster c;
		// The call does not wait for the daemon: the root waits for it to note the byte.
		EXPECT_EQ(with_daemon(c, {"synccheck"}, "", true, {}, true)["rc"], "0");
		EXPECT_EQ(c.sb.read("/tmp/cmd.byte"), "4\n");
		EXPECT_FALSE(c.sb.exists(kLock));
	}
}

TEST(HaSync, PasswordFilesArePrivateAndNeverWrittenThroughALink)
{
	Cluster c;
	c.sb.dir("/usr/vexo/vexoha/etc/confsync");
	c.sb.file("/usr/vexo/vexoha/etc/confsync/rsync.pw", "an older and longer password\n");
	c.sb.run({"/bin/chmod", "0644", "/usr/vexo/vexoha/etc/confsync/rsync.pw"});
	EXPECT_EQ(c.rc({"syncpw", "4294967295"}), 0);
	EXPECT_EQ(c.sb.read("/usr/vexo/vexoha/etc/confsync/rsync.pw"), "4294967295");
	EXPECT_EQ(c.sb.read("/usr/vexo/vexoha/etc/confsync/rsyncd.secrets"), "root:4294967295");
	auto r = c.sb.run({"/usr/bin/stat", "-c", "%a", "/usr/vexo/vexoha/etc/confsync/rsync.pw",
			   "/usr/vexo/vexoha/etc/confsync/rsyncd.secrets"});
	EXPECT_EQ(r.out, "600\n600\n");
	for (auto &line : c.sb.syslog())
		EXPECT_EQ(line.find("4294967295"), std::string::npos) << line;

	c.sb.run({"/bin/sh", "-c", "ln -sf /tmp/stolen /usr/vexo/vexoha/etc/confsync/rsyncd.secrets"});
	EXPECT_EQ(c.rc({"syncpw", "7"}), -1);
	EXPECT_FALSE(c.sb.exists("/tmp/stolen"));

	Cluster none;
	EXPECT_EQ(none.rc({"syncpw", "7"}), -1);
}

} // namespace

} // namespace vexo::test::hacore
