// What the backup module relies on at the system's fixed paths, in an appliance root of its own:
// the prepared children it forks and the programs it runs, the settings writer under its lock,
// the host name without its domain and the port conflict list it turns into text and frees.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "testkit/inside.hpp"
#include "vexocore/error.h"
#include "vexocore/info.h"
#include "vexocore/lock.h"
#include "vexocore/proc.h"
#include "testkit/syslog_sink.hpp"
#include "vexosdk/log.h"
#include "vexosdk/net.h"
#include "vexosdk/share.h"
#include "vexosdk/service_port.h"

namespace vexo::test::backupapi {

namespace {

// The lock file of the settings file, as a child of this process that is no user of the core
// library holds it.
const char kInfoLock[] = "/tmp/lock/lock_vexoinfo";

std::string link_of(const std::string &path)
{
	char buf[256];
	const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
	return n < 0 ? "" : std::string(buf, static_cast<size_t>(n));
}

// The child of VLIBCProcForkEx(0xBA) as the module's output reader uses it: only PATH in its
// environment, priority 0, the held lock files closed, a new session, "/" as its folder; its
// standard streams stay (the module points them at its own pipe).
TEST(BoundProcesses, PreparedChildOfTheOutputReader)
{
	::setenv("PATH", "/usr/bin:/bin", 1);
	::setenv("BOUND_EXTRA", "1", 1);
	ASSERT_EQ(::chdir("/tmp"), 0);
	ASSERT_EQ(::setpriority(PRIO_PROCESS, 0, 5), 0);
	ASSERT_EQ(VLIBCFileLock(VLIBC_LOCK_VEXOINFO | VLIBC_LOCK_EX_NB, 0), 0);
	const std::string out = link_of("/proc/self/fd/1");
	int report[2];
	ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
	const pid_t pid = VLIBCProcForkEx(0xBA);
	if (pid == 0) {
		std::string facts;
		facts += ::getenv("PATH") ? "path " : "no-path ";
		facts += ::getenv("BOUND_EXTRA") ? "extra " : "";
		facts += std::to_string(::getpriority(PRIO_PROCESS, 0)) + " ";
		facts += ::getsid(0) == ::getpid() ? "session " : "same-session ";
		char cwd[64] = "";
		facts += std::string(::getcwd(cwd, sizeof cwd) ? cwd : "?") + " ";
		bool lock_open = false;
		for (int fd = 3; fd < 256; ++fd)
			lock_open |= link_of("/proc/self/fd/" + std::to_string(fd)) == kInfoLock;
		facts += lock_open ? "lock-open " : "lock-closed ";
		facts += link_of("/proc/self/fd/1") == out ? "stdout-kept" : "stdout-moved";
		(void)!::write(report[1], facts.data(), facts.size());
		::_exit(0);
	}
	ASSERT_GT(pid, 0);
	::close(report[1]);
	char buf[256] = {};
	(void)!::read(report[0], buf, sizeof buf - 1);
	::close(report[0]);
	::waitpid(pid, nullptr, 0);
	EXPECT_STREQ(buf, "path 0 session / lock-closed stdout-kept");
	VLIBCFileUnlock(VLIBC_LOCK_VEXOINFO);
}

// VLIBCExecl(0xBB) as the module runs its programs: the same child with its standard streams on
// "/dev/null", the program's exit status, 255 when it cannot be run; VLIBCExecv waits (1) and
// keeps the caller's argv[0].
TEST(BoundProcesses, ProgramsRunByExeclAndExecv)
{
	::setenv("BOUND_EXTRA", "1", 1);
	ASSERT_EQ(::chdir("/tmp"), 0);
	const char *script = "l=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2 | tr '\\n' ' ');"
			     " { env | cut -d= -f1 | sort | tr '\\n' ' '; pwd; printf '%s' \"$l\";"
			     " test \"$(cut -d' ' -f6 /proc/$$/stat)\" = $$ && echo session; } > /tmp/facts; exit 7";
	EXPECT_EQ(VLIBCExecl("/bin/sh", 0xBB, "-c", script, nullptr), 7);
	const std::string facts = testkit::read_file("/tmp/facts");
	EXPECT_EQ(facts.find("BOUND_EXTRA"), std::string::npos) << facts;
	EXPECT_NE(facts.find("PATH "), std::string::npos) << facts;
	EXPECT_NE(facts.find(" /\n/dev/null /dev/null /dev/null session"), std::string::npos) << facts;
	EXPECT_EQ(VLIBCExecl("/usr/bin/no-such-program", 0xBB, "x", nullptr), 255);

	char sh[] = "/bin/sh", name[] = "caller-name", c[] = "-c", body[] = "echo \"$0\" > /tmp/argv0; exit 4";
	char *argv[] = {name, c, body, nullptr};
	EXPECT_EQ(VLIBCExecv(sh, argv, 1), 4);
	EXPECT_EQ(testkit::read_file("/tmp/argv0"), "caller-name\n");
}

// The settings writer takes the settings lock (0x806, five seconds): quoted values while it is
// free, -1 while another process holds it.
TEST(BoundSettings, InfoWriterUnderItsLock)
{
	testkit::write_file("/etc/vexoinfo.conf", "model=\"VX\"\n");
	EXPECT_EQ(VLIBCINFOSetKeyValue("enable_homeshare_recyclebin", "yes"), 0);
	EXPECT_EQ(testkit::read_file("/etc/vexoinfo.conf"), "model=\"VX\"\nenable_homeshare_recyclebin=\"yes\"\n");

	int ready[2], go[2];
	ASSERT_EQ(::pipe(ready), 0);
	ASSERT_EQ(::pipe(go), 0);
	const pid_t holder = ::fork();
	if (holder == 0) {
		::close(go[1]);
		const int fd = ::open(kInfoLock, O_RDWR | O_CREAT, 0644);
		const char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
		(void)!::write(ready[1], &ok, 1);
		char x;
		(void)!::read(go[0], &x, 1);
		::_exit(0);
	}
	::close(ready[1]);
	::close(go[0]);
	char ok = 0;
	ASSERT_EQ(::read(ready[0], &ok, 1), 1);
	ASSERT_EQ(ok, 'y');
	EXPECT_EQ(VLIBCINFOSetKeyValue("enable_homeshare_recyclebin", "no"), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_LOCK);
	::close(go[1]);
	::waitpid(holder, nullptr, 0);
	EXPECT_EQ(VLIBCINFOSetKeyValue("enable_homeshare_recyclebin", "no"), 0);
	EXPECT_EQ(testkit::read_file("/etc/vexoinfo.conf"), "model=\"VX\"\nenable_homeshare_recyclebin=\"no\"\n");
	EXPECT_EQ(VLIBCINFOSetKeyValue(nullptr, "no"), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

TEST(BoundNetwork, HostNameCutAtItsFirstDot)
{
	char name[64];
	ASSERT_EQ(::sethostname("vx.example.net", 14), 0);
	EXPECT_EQ(VEXOLnxGetHostname(name), 1);
	EXPECT_STREQ(name, "vx");
	ASSERT_EQ(::sethostname("vx", 2), 0);
	EXPECT_EQ(VEXOLnxGetHostname(name), 1);
	EXPECT_STREQ(name, "vx");
	EXPECT_EQ(VEXOLnxGetHostname(nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

// The module asks with mask 12 (the firewall's services and the system's port settings) and
// frees the conflict chain it gets with VEXOServiceConfPortsFree.
TEST(BoundNetwork, PortConflictListWithMaskTwelve)
{
	::mkdir("/usr/vexo", 0755);
	::mkdir("/usr/vexo/etc", 0755);
	::mkdir(VEXO_SERVICE_CONF_DIR, 0755);
	testkit::write_file(VEXO_SERVICE_CONF_DIR "/bound.sc",
			    "[global]\nversion=\"1\"\n[bound_web]\ntitle=\"Web\"\ndesc=\"Web\"\ndst.ports=\"41000:41010/tcp\"\n");
	testkit::write_file("/etc/vexoinfo.conf", "httpport=\"43100\"\n");
	VEXO_SERVICE_CONF_PORT *conflicts = nullptr;
	ASSERT_EQ(VLIBIsPortConflict("", "41005,43100,44000", "tcp", 12, &conflicts), 1);
	std::string ports;
	for (const VEXO_SERVICE_CONF_PORT *p = conflicts; p; p = p->next)
		ports += std::to_string(p->from) + (p->isRange ? ":" + std::to_string(p->to) : "") + " ";
	EXPECT_EQ(ports, "41005 43100 ");
	VEXOServiceConfPortsFree(conflicts);
	conflicts = nullptr;
	EXPECT_EQ(VLIBIsPortConflict("bound_web,http", "41005,43100", "tcp", 12, &conflicts), 0);
	EXPECT_EQ(conflicts, nullptr);
	EXPECT_EQ(VLIBIsPortConflict("", "80", "tcp", 0, &conflicts), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

// A model setting counts as supported when its value is exactly "yes".
TEST(BoundSettings, SupportSettingWantsExactlyYes)
{
	::mkdir("/etc.defaults", 0755);
	const struct {
		const char *value;
		int supported;
	} rows[] = {{"yes", 1}, {"YES", 0}, {"Yes", 0}, {"no", 0}, {"yess", 0}};
	for (const auto &r : rows) {
		testkit::write_file("/etc.defaults/vexoinfo.conf", std::string("support_bound=\"") + r.value + "\"\n");
		EXPECT_EQ(VLIBCSupportGet("support_bound"), r.supported) << r.value;
	}
	EXPECT_EQ(VLIBCSupportGet("support_absent"), 0);
	EXPECT_EQ(VLIBCSupportGet(nullptr), 0);
}

// The module reads one share after another into one record and frees it once.
TEST(BoundShares, ShareGetReusesTheCallersRecord)
{
	for (const char *d : {"/usr/vexo", "/usr/vexo/etc"})
		::mkdir(d, 0755);
	VEXOSHAREDB *db = VEXOShareDBOpen();
	ASSERT_NE(db, nullptr);
	const std::string long_comment(600, 'c');
	const struct {
		const char *name, *path, *comment;
	} shares[] = {{"docs", "/volume1/docs", "short"}, {"Media", "/volume1/media", long_comment.c_str()}};
	for (const auto &r : shares) {
		VEXOSHARE t{};
		t.name = const_cast<char *>(r.name);
		t.path = const_cast<char *>(r.path);
		t.comment = const_cast<char *>(r.comment);
		t.denyList = t.rwList = t.roList = const_cast<char *>("");
		t.browseable = 1;
		ASSERT_EQ(VEXOShareDBSet(db, nullptr, &t), 0) << r.name;
	}
	VEXOShareDBClose(db);
	VEXOSHARE *share = nullptr;
	for (int round = 0; round < 2; ++round)
		for (const auto &r : shares) {
			ASSERT_EQ(VEXOShareGet(r.name, &share), 0) << r.name;
			EXPECT_STREQ(share->name, r.name);
			EXPECT_STREQ(share->path, r.path);
			EXPECT_STREQ(share->comment, r.comment);
		}
	ASSERT_EQ(VEXOShareGet("MEDIA", &share), 0); // looked up without case
	EXPECT_STREQ(share->name, "Media");
	EXPECT_EQ(VEXOShareGet("none", &share), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x1400);
	VEXOShareFree(share);
}

// The module logs events with texts left null or empty: a null text is the empty text, which
// leaves its placeholder as it stands; an empty one shows as a single space.
TEST(BoundLog, EventTextsNullAndEmpty)
{
	::setenv("TZ", "UTC0", 1);
	::setenv("USERNAME", "admin", 1);
	for (const char *d : {"/usr/vexo", "/usr/vexo/vexosdk", "/usr/vexo/vexosdk/texts", "/usr/vexo/vexosdk/texts/enu"})
		::mkdir(d, 0755);
	testkit::write_file("/usr/vexo/vexosdk/texts/enu/events", "[12100000]\n12100001=\"Backup [@1] to [@2] done\"\n");
	testkit::SyslogSink sink("/var/run/syslog");
	EXPECT_EQ(VEXOLogSet1(5, 1, 0x12100001, nullptr, "", nullptr, nullptr), 0);
	const auto texts = sink.texts(1);
	ASSERT_EQ(texts.size(), 1u);
	EXPECT_NE(texts[0].find("Backup [@1] to [ ] done"), std::string::npos) << texts[0];
}

} // namespace

} // namespace vexo::test::backupapi
