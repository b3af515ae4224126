// The application packages' backup and restore in an appliance root: the package tools, the
// database control script and client are fake programs that record their argument vector,
// standard input and MYSQL_PWD; events reach the syslog daemon's socket, log lines /dev/log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <vector>

#include "confbkp_fixture.hpp"
#include "testkit/inside.hpp"
#include "testkit/kemu.hpp"
#include "testkit/log_lines.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/syslog_sink.hpp"
#include "testkit/tempdir.hpp"
#include "vexobackup/appbkp.h"
#include "vexocore/error.h"

namespace vexo::test::backup {

namespace {

const std::string kApps = "/tmp/apps";
// The fakes are laid at the full paths where the code under test looks for the programs, and the
// expected log lines quote these same paths.
const std::string kScript = "/var/packages/MariaDB/scripts/start-stop-status";
const std::string kClient = "/var/packages/MariaDB/target/usr/bin/mysql";
const std::string kPhoto = "/var/packages/Lumarium/target/bin/vexophoto_backup";
const std::string kBlog = "/var/packages/Lumarium/target/bin/vexoblog_backup";
const std::string kSurv = "/var/packages/Vigilarium/target/bin/vexosurv_backup";
const std::string kGvolume = "/var/packages/Braidvault/target/sbin/vexo_computing_gvolume";
const std::string kGshare = "/var/packages/Braidvault/target/sbin/vexoservicegshare";

// For a path without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string comes
// back.
std::string base(const std::string &path)
{
	return path.substr(path.rfind('/') + 1);
}

// A fake program at path: each call appends "argv <a> <b>", "pwd <MYSQL_PWD>" when that is set,
// "stdin <text>" and what extra prints to /tmp/fake/<name>.calls; it prints out and exits with
// status.
void fake(const std::string &path, int status = 0, const std::string &out = "", const std::string &extra = "")
{
	std::filesystem::create_directories(path.substr(0, path.rfind('/')));
	std::filesystem::create_directories("/tmp/fake");
	// The record is named after the last path component only, and laying a fake again does not
	// clear it. A test that wants the calls of one round must remove the file first.
	const std::string name = base(path), calls = "/tmp/fake/" + name + ".calls";
	// The answer goes through a file, so it may hold quotes or percent signs without any escaping
	// in the script.
	testkit::write_file("/tmp/fake/" + name + ".out", out);
	// "${MYSQL_PWD+x}" is non-empty whenever the variable is set, so an empty password is recorded
	// as "pwd <>" and an unset one leaves no line. "$(cat)" reads to end of file, so the caller
	// has to close standard input. extra runs before the answer is printed, writes to the
	// program's own output unless it redirects, and may exit early with another status.
	testkit::write_file(path, "#!/bin/sh\n{ printf 'argv'; for a in \"$@\"; do printf ' <%s>' \"$a\"; done; echo; } >> " +
					  calls + "\n[ -n \"${MYSQL_PWD+x}\" ] && printf 'pwd <%s>\\n' \"$MYSQL_PWD\" >> " + calls +
					  "\nprintf 'stdin <%s>\\n' \"$(cat)\" >> " + calls + "\n" + extra + "\ncat /tmp/fake/" +
					  name + ".out\nexit " + std::to_string(status) + "\n",
			    0755);
}

std::string calls(const std::string &path)
{
	const std::string f = "/tmp/fake/" + base(path) + ".calls";
	// A program that was not run has no record and gives "", which the tests use as proof that
	// nothing was started.
	return testkit::exists(f) ? testkit::read_file(f) : "";
}

// The whole record of one run with empty standard input: "<-n>" gives "argv <-n>\nstdin <>\n". As
// it has no "pwd" line, comparing with it also proves that MYSQL_PWD was not set.
std::string call(const std::string &args)
{
	return "argv " + args + "\nstdin <>\n";
}

bool logged(testkit::SyslogCapture &log, const std::string &expected)
{
	return testkit::count_logged(log.messages(), expected) > 0;
}

// The packages' folders, the event texts and an application folder.
class AppBackup : public ::testing::Test {
protected:
	// Both sockets are opened as members, before SetUp and the test body run, so that no early
	// message is lost.
	testkit::SyslogCapture log{"/dev/log"};
	testkit::SyslogSink events{"/var/run/syslog"};

	void SetUp() override
	{
		std::filesystem::create_directories("/usr/vexo/vexosdk/texts/enu");
		// Short texts with four distinct beginnings, by which event_texts finds them again. @1
		// takes the application and @2 the reason; an event without a reason shows as "[ ]".
		testkit::write_file("/usr/vexo/vexosdk/texts/enu/events",
				    "[12400000]\n12400019=\"backup failed: @1 [@2]\"\n1240001A=\"backup refused: @1 [@2]\"\n"
				    "1240001B=\"restore failed: @1 [@2]\"\n1240001C=\"restore refused: @1 [@2]\"\n");
		ASSERT_EQ(::mkdir(kApps.c_str(), 0755), 0);
		// Clears any error left from before, since some cases expect the error to be still 0 after
		// a failed call.
		VLIBCErrSet(0);
	}
	// An empty package folder is enough to count as installed. The database additionally needs its
	// "enabled" file, and the tests take away one or the other to get the two different outcomes.
	static void install(const char *pkg) { std::filesystem::create_directories(std::string("/var/packages/") + pkg); }
	static void install_mysql()
	{
		install("MariaDB");
		testkit::write_file("/var/packages/MariaDB/enabled", "");
	}
	// The event texts received so far (at least n of them).
	std::vector<std::string> event_texts(size_t n)
	{
		std::vector<std::string> out;
		// Whatever the daemon's format puts in front of the text is cut off. The result holds all
		// events so far, not just new ones, so a caller that has seen two and expects another asks
		// for three.
		for (const std::string &t : events.texts(n))
			for (const char *kind : {"backup failed: ", "backup refused: ", "restore failed: ", "restore refused: "})
				if (const size_t at = t.find(kind); at != std::string::npos)
					out.push_back(t.substr(at));
		return out;
	}
};

TEST_F(AppBackup, TheWalkRunsOnlyListedRowsOfAKnownMode)
{
	install("Lumarium");
	// The tool is present and would succeed, so the empty record checked at the end means the walk
	// did not start it in any of these cases.
	fake(kPhoto);
	testkit::write_file("/tmp/plain", "");
	const struct {
		std::vector<const char *> list;
		int mode;
		const char *folder;
		int rc, err;
		const char *message; // nullptr: none expected
	} kCases[] = {
		{{"ftp", "user"}, 0, "/tmp/apps", 0, 0, nullptr},
		{{"ftp"}, 2, "/tmp/apps", 0, 0, nullptr},
		{{"photo"}, 2, "/tmp/apps", -1, 0x0D00, "backup_app_apply.cpp:N Bad application apply mode!!"},
		{{"photo"}, 0, "/tmp/plain", -1, 0, "backup_app_apply.cpp:N dir=[/tmp/plain] does not exit"},
		{{"photo"}, 1, "/tmp/none", -1, 0, "backup_app_apply.cpp:N dir=[/tmp/none] does not exit"},
	};
	for (const auto &c : kCases) {
		VLIBSZLIST *list = VLIBCSzListAlloc(512);
		for (const char *k : c.list)
			VLIBCSzListPush(&list, k);
		// The cast is there only because the structure takes a non-const folder pointer.
		AppApplyArgs args{const_cast<char *>(c.folder), 0, 0, 0};
		VLIBCErrSet(0);
		EXPECT_EQ(VEXOBackupAppApply(list, c.mode, &args), c.rc) << c.folder << " mode " << c.mode;
		EXPECT_EQ(VLIBCErrGet(), c.err) << c.folder << " mode " << c.mode;
		if (c.message) {
			EXPECT_TRUE(logged(log, c.message)) << c.message;
		}
		VLIBCSzListFree(list);
	}
	EXPECT_EQ(calls(kPhoto), "");
	VLIBCErrSet(0);
	EXPECT_EQ(VEXOBackupAppApply(nullptr, 0, nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x0D00);
}

TEST_F(AppBackup, ExportMakesTheFolderAndFailsWithTheFailedRowsReason)
{
	// An empty or missing list: the folder alone.
	EXPECT_EQ(VEXOBackupAppExport(nullptr, "/tmp/apps/new", 0), 0);
	struct stat st {};
	ASSERT_EQ(::stat("/tmp/apps/new", &st), 0);
	// The mask 07777 includes the set-id and sticky bits, so the folder must have exactly 0777.
	EXPECT_EQ(st.st_mode & 07777, 0777u);

	install("Lumarium");
	fake(kPhoto, 1);
	VLIBSZLIST *list = list_of({"photo"});
	AppApplyArgs args{const_cast<char *>("/tmp/apps"), 0, 0, 0};
	// The walk answers -4 for a failed row, while the export built on it turns the same failure
	// into -1.
	EXPECT_EQ(VEXOBackupAppApply(list, 0, &args), -4);
	EXPECT_TRUE(logged(log, "backup_app_apply.cpp:N Failed to export application [photo], szAppPath=[/tmp/apps], "
				"vexoerr=[0x5500]"));

	// A failed tool with room left is the tool's failure; with less than 1 MiB a full disk.
	const struct {
		const char *statfs;
		int err;
	} kCases[] = {
		{"statfs /tmp/apps bsize=4096 blocks=100000 bavail=50000\n", 0x5500},
		{"statfs /tmp/apps bsize=4096 blocks=100000 bavail=128\n", 0x2900}, // 512 KiB
		{"statfs /tmp/apps bsize=4096 blocks=100000 bavail=256\n", 0x5500}, // 1 MiB exactly
	};
	for (const auto &c : kCases) {
		// Makes statfs report this much room on the folder. 128 blocks of 4096 bytes are 524288
		// bytes, below the limit; 256 blocks are 1048576, which is not below it, so the tool's own
		// error stays.
		testkit::kemu_configure(c.statfs);
		VLIBCErrSet(0);
		EXPECT_EQ(VEXOBackupAppExport(list, "/tmp/apps", 0), -1);
		EXPECT_EQ(VLIBCErrGet(), c.err) << c.statfs;
	}
	EXPECT_EQ(VEXOBackupAppImport(list, "/tmp/apps", 0, 0, 0), -1); // restores do not check installation
	VLIBCSzListFree(list);
	// Four failed backups came before the failed restore, one from the walk and three from the
	// loop, so waiting for four events is enough to read the first.
	EXPECT_EQ(event_texts(4)[0], "backup failed: Lumarium [ ]");
}

TEST_F(AppBackup, PhotoAndBlogToolsGetTheirFoldersAndOverwrite)
{
	install("Lumarium");
	// blog decides whether the second tool runs at all. overwrite reaches the tools as "-o" in a
	// restore only; the second row sets it for a backup, whose call has no such parameter.
	const struct {
		bool restore;
		int overwrite, blog;
		std::string photo, blog_calls;
	} kCases[] = {
		{false, 0, 0, call("<-b> </tmp/apps/@photo/>"), ""},
		{false, 1, 1, call("<-b> </tmp/apps/@photo/>"), call("<-b> </tmp/apps/@blog/>")},
		{true, 0, 1, call("<-r> </tmp/apps/@photo/>"), call("<-r> </tmp/apps/@blog/>")},
		{true, 1, 1, call("<-r> </tmp/apps/@photo/> <-o>"), call("<-r> </tmp/apps/@blog/> <-o>")},
	};
	VLIBSZLIST *list = list_of({"photo"});
	for (const auto &c : kCases) {
		fake(kPhoto);
		fake(kBlog);
		// Without this the record would also hold the calls of the rounds before, and the exact
		// comparison would fail.
		std::filesystem::remove("/tmp/fake/" + base(kPhoto) + ".calls");
		std::filesystem::remove("/tmp/fake/" + base(kBlog) + ".calls");
		EXPECT_EQ(c.restore ? VEXOBackupAppImport(list, kApps.c_str(), c.overwrite, c.blog, 0)
				    : VEXOBackupAppExport(list, kApps.c_str(), c.blog),
			  0);
		EXPECT_EQ(calls(kPhoto), c.photo);
		EXPECT_EQ(calls(kBlog), c.blog_calls);
	}
	struct stat st {};
	ASSERT_EQ(::stat("/tmp/apps/@blog", &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0777u);

	// A failed photo restore stops before the blog; a failed blog restore names the blog.
	fake(kPhoto, 3);
	std::filesystem::remove("/tmp/fake/" + base(kBlog) + ".calls");
	EXPECT_EQ(VEXOBackupAppImport(list, kApps.c_str(), 0, 1, 0), -1);
	// A failed restore gives 0x5600 where a failed backup gives 0x5500.
	EXPECT_EQ(VLIBCErrGet(), 0x5600);
	EXPECT_EQ(calls(kBlog), "");
	EXPECT_TRUE(logged(log, "backup_lumarium_rcvr.cpp:N VLIBCExec() [" + kPhoto + "] failed with ret=[3]"));
	// Now the photo part succeeds, so the failure that follows can only come from the blog tool,
	// and the event must say so.
	fake(kPhoto);
	fake(kBlog, 1);
	EXPECT_EQ(VEXOBackupAppImport(list, kApps.c_str(), 0, 1, 0), -1);
	EXPECT_TRUE(logged(log, "backup_blog_rcvr.cpp:N VLIBCExec() [" + kBlog + "] failed with ret=[1]"));
	EXPECT_EQ(event_texts(2), (std::vector<std::string>{"restore failed: Lumarium [ ]", "restore failed: Blog [ ]"}));
	VLIBCSzListFree(list);

	// Not installed: a backup does nothing, successfully.
	std::filesystem::remove_all("/var/packages/Lumarium");
	EXPECT_EQ(VEXOBackupLumariumBkp(nullptr, kApps.c_str()), 0);
	EXPECT_EQ(VEXOBackupBlogBkp(nullptr, kApps.c_str()), 0);
	// The folder is checked before the installation: a null one is an error even with the package
	// gone.
	EXPECT_EQ(VEXOBackupLumariumBkp(nullptr, nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x0D00);
}

// The database service on "/volume1", a volume of the volume table in the state given, mounted
// (a tmpfs of this root's own).
void mysql_volume(const char *state)
{
	std::filesystem::create_directories("/var/lib/vexoos/service");
	// The service's record names its volume, and the volume table gives that volume's state. Both
	// are needed before the check can tell a normal volume from a crashed one.
	testkit::write_file("/var/lib/vexoos/service/7", "volume=\"/volume1\"\n");
	std::filesystem::create_directories("/run/vexostorage");
	testkit::write_file("/run/vexostorage/volumetab",
			    std::string("tmpfs /volume1 ") + state + " none loc-internal cnr-internal\n");
	std::filesystem::create_directories("/volume1");
	// A failed assertion here returns from this helper only; the calling test would go on without
	// the mount.
	ASSERT_EQ(::mount("tmpfs", "/volume1", "tmpfs", 0, "size=1m"), 0);
}

// The stored password "secret" and a control script that shows the client section it ran with.
class MySQLBackup : public AppBackup {
protected:
	void SetUp() override
	{
		AppBackup::SetUp();
		install_mysql();
		// The client has to be in place before the password is set, because setting it runs the
		// client to check the password.
		fake(kClient);
		ASSERT_EQ(MySQLPassSet("secret"), 0);
	}
	// sed copies "/etc/my.cnf" from the "[client]" line to the end into the record, after the
	// argument and input lines. That shows the file as it was while the script ran, and it relies
	// on the section being the last one.
	static void script(int status) { fake(kScript, status, "", "sed -n '/^\\[client\\]/,$p' /etc/my.cnf >> /tmp/fake/" + base(kScript) + ".calls"); }
	// "(none)" keeps a missing file apart from an empty one.
	static std::string cnf() { return testkit::exists("/etc/my.cnf") ? testkit::read_file("/etc/my.cnf") : "(none)"; }
};

const std::string kSection = "[client]\n\tpassword=\"secret\"\n\thost=\"localhost\"\n\tuser=\"root\"\n";

std::string sorted_section(std::string text)
{
	// The section's keys come in the hash's order: compared as a set of lines.
	std::vector<std::string> lines;
	// When no newline is left, end is npos and substr takes the rest. A final newline adds no
	// empty line, and one is put back after each line, so "b\na" and "b\na\n" both give "a\nb\n".
	for (size_t at = 0; at < text.size();) {
		size_t end = text.find('\n', at);
		lines.push_back(text.substr(at, end - at));
		at = end == std::string::npos ? text.size() : end + 1;
	}
	std::sort(lines.begin(), lines.end());
	std::string out;
	for (auto &l : lines)
		out += l + "\n";
	return out;
}

TEST_F(MySQLBackup, TheScriptRunsWithTheClientSectionWhichGoesWhateverItAnswers)
{
	mysql_volume("normal");
	// A foreign section that must come through each run unchanged while the client section is
	// added and taken out around it.
	testkit::write_file("/etc/my.cnf", "[mysqld]\nport=3306\n");
	// A backup tells status 1 (0x5500) from status 2 (0xA600); a restore gives 0x5600 for both. In
	// a restore, flag value 2 turns the last argument from "no" into "yes".
	const struct {
		bool restore;
		int flags, status, rc, err; // err: of a failure
		const char *args;
		const char *event; // nullptr: none
	} kCases[] = {
		{false, 0, 0, 0, 0, "<backupdb> </tmp/apps/@mysql> <localbkp>", nullptr},
		{false, 0, 1, -1, 0x5500, "<backupdb> </tmp/apps/@mysql> <localbkp>", "backup failed: Maria DB(MySQL) [ ]"},
		{false, 0, 2, -1, 0xA600, "<backupdb> </tmp/apps/@mysql> <localbkp>", "backup failed: Maria DB(MySQL) [ ]"},
		{true, 2, 0, 0, 0, "<restoredb> </tmp/apps/@mysql> <yes>", nullptr},
		{true, 0, 0, 0, 0, "<restoredb> </tmp/apps/@mysql> <no>", nullptr},
		{true, 2, 2, -1, 0x5600, "<restoredb> </tmp/apps/@mysql> <yes>", "restore failed: Maria DB(MySQL) [ ]"},
		{true, 0, 1, -1, 0x5600, "<restoredb> </tmp/apps/@mysql> <no>", "restore failed: Maria DB(MySQL) [ ]"},
	};
	// Events pile up over the rounds. Counting them and comparing the size at each failure also
	// catches an event sent by a successful round before it.
	size_t seen = 0;
	for (const auto &c : kCases) {
		script(c.status);
		std::filesystem::remove("/tmp/fake/" + base(kScript) + ".calls");
		VLIBCErrSet(0);
		EXPECT_EQ(c.restore ? VEXOBackupMySQLRcvr(nullptr, kApps.c_str(), c.flags) : VEXOBackupMySQLBkp(nullptr, kApps.c_str()),
			  c.rc) << c.args << " status " << c.status;
		if (c.rc) {
			EXPECT_EQ(VLIBCErrGet(), c.err) << c.args << " status " << c.status;
		}
		const std::string got = calls(kScript);
		const std::string head = call(c.args);
		// Asserted and not just expected, because the next step cuts the record at this length to
		// get the section behind it.
		ASSERT_EQ(got.substr(0, head.size()), head);
		EXPECT_EQ(sorted_section(got.substr(head.size())), sorted_section(kSection)) << "the script logs in with it";
		EXPECT_EQ(cnf(), "[mysqld]\nport=3306\n") << "the section is gone";
		if (c.event) {
			const auto texts = event_texts(++seen);
			ASSERT_EQ(texts.size(), seen);
			EXPECT_EQ(texts.back(), c.event);
		}
	}
	EXPECT_TRUE(logged(log, "backup_mysql_bkp.cpp:N VLIBCExec() [" + kScript + "] failed with ret=[2]"));
	struct stat st {};
	ASSERT_EQ(::stat("/tmp/apps/@mysql", &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0777u);
}

TEST_F(MySQLBackup, ARefusedRunNamesItsReasonAndRunsNothing)
{
	// The script would succeed, so an empty record below means the refusal came first.
	script(0);
	// No volume for the service: a backup is refused, a restore goes on.
	EXPECT_EQ(VEXOBackupMySQLBkp(nullptr, kApps.c_str()), -1);
	// A service without a volume record is reported with the same words as one on a crashed
	// volume.
	EXPECT_EQ(event_texts(1).back(), "backup refused: Maria DB(MySQL) [The volume where it is located has crashed.]");
	EXPECT_EQ(calls(kScript), "");
	EXPECT_EQ(VEXOBackupMySQLRcvr(nullptr, kApps.c_str(), 0), 0);

	mysql_volume("crashed");
	EXPECT_EQ(VEXOBackupMySQLBkp(nullptr, kApps.c_str()), -1);
	EXPECT_TRUE(logged(log, "backup_mysql_check.cpp:N The volume of MySQL service was crashed."));

	std::filesystem::remove("/var/packages/MariaDB/enabled");
	// The restore just above did run the script, so its record must go before the later check for
	// no calls.
	std::filesystem::remove("/tmp/fake/" + base(kScript) + ".calls");
	for (bool restore : {false, true}) {
		// The volume is still crashed in this loop, yet the reason given is the disabled service:
		// that check comes before the one of the volume.
		VLIBCErrSet(0);
		EXPECT_EQ(restore ? VEXOBackupMySQLRcvr(nullptr, kApps.c_str(), 2) : VEXOBackupMySQLBkp(nullptr, kApps.c_str()), -1);
		EXPECT_EQ(VLIBCErrGet(), 0xD200);
	}
	EXPECT_TRUE(logged(log, "backup_mysql_bkp.cpp:N Maria DB is not eabled"));
	EXPECT_TRUE(logged(log, "backup_mysql_rcvr.cpp:N Maria DB is not eabled"));
	// The four are the backup without a volume, the backup on the crashed one, then the backup and
	// the restore of the disabled service. The restore in between succeeded and sent none.
	const auto texts = event_texts(4);
	EXPECT_EQ(texts[texts.size() - 2], "backup refused: Maria DB(MySQL) [MariaDB (MySQL) service is not enabled.]");
	EXPECT_EQ(texts.back(), "restore refused: Maria DB(MySQL) [MariaDB (MySQL) service is not enabled.]");
	EXPECT_EQ(calls(kScript), "");

	// Not installed: nothing to do, "/etc/my.cnf" never made.
	std::filesystem::remove_all("/var/packages/MariaDB");
	// Removed first, so that a file made by either call would be noticed.
	std::filesystem::remove("/etc/my.cnf");
	EXPECT_EQ(VEXOBackupMySQLBkp(nullptr, kApps.c_str()), 0);
	EXPECT_EQ(VEXOBackupMySQLRcvr(nullptr, kApps.c_str(), 2), 0);
	EXPECT_EQ(cnf(), "(none)");
	EXPECT_EQ(VEXOBackupMySQLBkp(nullptr, nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x0D00);
}

// Starts with no client program and no stored password, unlike the fixture above; each test lays
// its own client and sets what it needs.
class MySQLPassword : public AppBackup {
protected:
	void SetUp() override
	{
		AppBackup::SetUp();
		install_mysql();
	}
	static std::string stored()
	{
		char buf[769] = "?";
		// An empty password is a valid answer, so a failure needs a text of its own.
		return VEXOBackupMySQLPassGet(buf, sizeof buf) == 0 ? buf : "(failed)";
	}
	// No log line carries the password.
	void never_logged(const std::string &password)
	{
		// password must not be empty: find("") matches at 0 in any message and the check would
		// fail.
		for (const std::string &m : log.messages())
			EXPECT_EQ(m.find(password), std::string::npos) << m;
	}
};

TEST_F(MySQLPassword, TheClientChecksItInItsEnvironmentThenItIsStoredPrivately)
{
	fake(kClient);
	// The first value has a quote, a backslash and a space, which would need escaping in an option
	// file or a shell; the second is the empty password, which is valid too.
	for (const std::string pw : {"s3cr\"et\\x y", ""}) {
		std::filesystem::remove("/tmp/fake/mysql.calls");
		ASSERT_EQ(MySQLPassSet(pw.c_str()), 0);
		// The password shows up in the environment line and not among the arguments, where other
		// users could read it in the process list.
		EXPECT_EQ(calls(kClient), "argv <mysql>\npwd <" + pw + ">\nstdin <>\n");
		struct stat st {};
		ASSERT_EQ(::stat("/etc/mysql.pass", &st), 0);
		EXPECT_EQ(st.st_mode & 07777, 0600u);
		EXPECT_EQ(stored(), pw);
		// An empty string would be found at once, so for the empty password a letter is searched
		// that the stored line does not contain.
		EXPECT_EQ(testkit::read_file("/etc/mysql.pass").find(pw.empty() ? "x" : pw), std::string::npos) << "scrambled";
	}
	EXPECT_EQ(testkit::read_file("/etc/mysql.pass"), "password=\"\"\n");

	// A wrong password, or one that would break out of its option line, is not stored.
	ASSERT_EQ(MySQLPassSet("first"), 0);
	fake(kClient, 1);
	EXPECT_EQ(MySQLPassSet("wrong"), -1);
	EXPECT_TRUE(logged(log, "backup_mysql_check.cpp:N check mysql pwd failed!! error=[1]"));
	std::filesystem::remove("/tmp/fake/mysql.calls");
	// Line feed, carriage return and tab are refused before the client is asked, as the empty
	// record below shows.
	for (const char *bad : {"a\nuser=x", "a\rb", "a\tb"}) {
		VLIBCErrSet(0);
		EXPECT_EQ(MySQLPassSet(bad), -1);
		EXPECT_EQ(VLIBCErrGet(), 0x0D00);
	}
	EXPECT_EQ(calls(kClient), "");
	// Neither the rejected password nor the malformed ones replaced the earlier one.
	EXPECT_EQ(stored(), "first");
	never_logged("first");
	never_logged("wrong");
	never_logged("s3cr");
}

TEST_F(MySQLPassword, TheStoredFormReadsBackOnlyWhenItFits)
{
	fake(kClient);
	ASSERT_EQ(MySQLPassSet("12345678"), 0);
	char buf[16];
	const struct {
		int size, rc, err;
	} kCases[] = {{9, 0, 0}, {8, -1, 0x0100}, {0, -1, 0x0D00}};
	// Eight characters need nine bytes with the terminating null: size 9 fits, 8 is too small and
	// gives 0x0100, and 0 is a bad argument.
	for (const auto &c : kCases) {
		// Filled with a letter so that a missing terminator would show up in the comparison.
		std::fill(std::begin(buf), std::end(buf), 'x');
		VLIBCErrSet(0);
		EXPECT_EQ(VEXOBackupMySQLPassGet(buf, c.size), c.rc) << c.size;
		if (c.rc == 0) {
			EXPECT_STREQ(buf, "12345678");
		} else {
			EXPECT_EQ(VLIBCErrGet(), c.err) << c.size;
		}
	}
	// "*" is not in the base64 alphabet, so decoding must fail, and the raw stored text must not
	// reach the log either.
	testkit::write_file("/etc/mysql.pass", "password=\"no*base64\"\n", 0600);
	EXPECT_EQ(VEXOBackupMySQLPassGet(buf, sizeof buf), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x4000);
	never_logged("no*base64");
	EXPECT_EQ(VEXOBackupMySQLPassGet(nullptr, 8), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x0D00);
}

TEST_F(MySQLPassword, TheClientSectionIsMadeAfreshWithAQuotedValue)
{
	// A section left by a run that died holds an older password: replaced.
	testkit::write_file("/etc/my.cnf", "[client]\n\tpassword=\"old\"\n[mysqld]\nport=3306\n");
	ASSERT_EQ(VEXOBackupMySQLGenCnf("new\"pw\\"), 0);
	const std::string cnf = testkit::read_file("/etc/my.cnf");
	EXPECT_EQ(cnf.find("old"), std::string::npos) << cnf;
	EXPECT_NE(cnf.find("[mysqld]\nport=3306\n"), std::string::npos) << cnf;
	EXPECT_NE(cnf.find("\tpassword=\"new\\\"pw\\\\\"\n"), std::string::npos) << cnf;
	EXPECT_NE(cnf.find("\thost=\"localhost\"\n"), std::string::npos) << cnf;
	EXPECT_NE(cnf.find("\tuser=\"root\"\n"), std::string::npos) << cnf;

	VLIBCErrSet(0);
	// A line break would end the password's line and let the rest act as an option of its own,
	// here another host.
	EXPECT_EQ(VEXOBackupMySQLGenCnf("a\nhost=evil"), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x0D00);

	// A missing file is made private; without a stored password there is nothing to write.
	std::filesystem::remove("/etc/my.cnf");
	// A null password means the stored one. None is stored, so the call fails, but by then the
	// file exists, already with mode 0600.
	EXPECT_EQ(VEXOBackupMySQLGenCnf(nullptr), -1);
	struct stat st {};
	ASSERT_EQ(::stat("/etc/my.cnf", &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0600u);
	EXPECT_TRUE(logged(log, "backup_mysql_gen_cnf.cpp:N VEXOBackupMySQLPassGet() failed!! vexoerr=[0x0900]") ||
		    logged(log, "backup_mysql_gen_cnf.cpp:N VEXOBackupMySQLPassGet() failed!! vexoerr=[0x2000]"));
}

std::string surveillance_shares()
{
	// The list starts with two entries so that the result shows whether the shares replace them or
	// are added.
	VLIBSZLIST *list = list_of({"left", "over"});
	const int rc = VEXOBackupAppShareGet("surveillance", &list);
	std::string out = rc == 0 ? "[" + joined(list) + "]" : "(failed)";
	VLIBCSzListFree(list);
	return out;
}

TEST_F(AppBackup, SurveillanceSharesComeFromItsToolOrFallBackToItsOwn)
{
	// Blanks around a printed name are trimmed and each line is one share. Fallback to
	// "surveillance" happens when the tool is missing or fails, and then what it printed is
	// ignored.
	const struct {
		bool present;
		int status;
		const char *out, *expected;
	} kCases[] = {
		{true, 0, "  cam1 \nrec\n", "[cam1,rec]"},
		{true, 0, "", "[]"}, // nothing printed: no shares, not the fallback
		{true, 1, "cam1\n", "[surveillance]"},
		{false, 0, "", "[surveillance]"},
	};
	for (const auto &c : kCases) {
		std::filesystem::remove(kSurv);
		if (c.present)
			fake(kSurv, c.status, c.out);
		EXPECT_EQ(surveillance_shares(), c.expected) << c.out;
	}
	// Three calls for four rows, since the last row has no tool to run; the record is deliberately
	// kept over the rounds.
	EXPECT_EQ(calls(kSurv), call("<-n>") + call("<-n>") + call("<-n>"));

	VLIBSZLIST *list = list_of({"x"});
	EXPECT_EQ(VEXOBackupAppShareGet("photo", &list), 0);
	EXPECT_EQ(joined(list), "photo");
	// For these two keys the call succeeds and leaves the list as it was, so "photo" is still
	// there from the call before.
	EXPECT_EQ(VEXOBackupAppShareGet("mysql", &list), 0);
	EXPECT_EQ(VEXOBackupAppShareGet("ftp", &list), 0);
	EXPECT_EQ(joined(list), "photo");
	VLIBCSzListRemoveAll(list);
	EXPECT_EQ(VEXOBackupAppList(&list), 0);
	EXPECT_EQ(joined(list), "mysql,photo,surveillance");
	VLIBCSzListFree(list);
}

TEST_F(AppBackup, TheSurveillanceVersionAndThatOfTheClusterToolsItsDataNeeds)
{
	// A tool's -v and -n answers, as one script: "version|shares".
	const struct {
		const char *version, *shares, *gvolume, *gshare;
		// 1 means usable. Version 1.x passes and 2.x does not. A share other than "surveillance",
		// here "cam", makes both cluster tools necessary, and one that is missing or too new
		// spoils the result.
		int expected;
	} kCases[] = {
		{"2.0\n", "", "1.0\n", "1.0\n", 0},
		{" 1.3 \n", "", nullptr, nullptr, 1}, // no shares of its own: the cluster tools are not asked
		{"", "", "1.0\n", "1.0\n", 0},        // no line at all
		{"1.3\n", "surveillance\n", nullptr, nullptr, 1},
		{"1.3\n", "cam\n", "1.2\n", "1.0\n", 1},
		{"1.3\n", "cam\n", "2.2\n", "1.0\n", 0},
		{"1.3\n", "cam\n", "1.2\n", nullptr, 0},
	};
	for (const auto &c : kCases) {
		// The fake's answer depends on its first argument, so the one script serves both the
		// version and the share question.
		fake(kSurv, 0, "", std::string("[ \"$1\" = -v ] && printf '") + c.version + "'; [ \"$1\" = -n ] && printf '" + c.shares + "'");
		// Rows with a null version need the tool to be absent, not left over from the row before.
		std::filesystem::remove(kGvolume);
		std::filesystem::remove(kGshare);
		std::filesystem::remove("/tmp/fake/" + base(kGvolume) + ".calls");
		if (c.gvolume)
			fake(kGvolume, 0, c.gvolume);
		if (c.gshare)
			fake(kGshare, 0, c.gshare);
		EXPECT_EQ(VEXOBackupSurveillanceVersionCheck(), c.expected) << c.version << "|" << c.shares;
		if (std::string(c.shares).empty()) {
			EXPECT_EQ(calls(kGvolume), "");
		}
	}
	EXPECT_TRUE(logged(log, "backup_surveillance_check.cpp:N surveillance version invalid:[2.0]"));
	EXPECT_TRUE(logged(log, "backup_surveillance_check.cpp:N version invalid:[2.2]"));
	EXPECT_TRUE(logged(log, "backup_surveillance_check.cpp:N gluster gvolume version invalid"));
	EXPECT_TRUE(logged(log, "backup_surveillance_check.cpp:N gluster gshare version invalid"));
}

TEST_F(AppBackup, SurveillanceBackupWritesItsSharesBesideTheToolsFolder)
{
	install("Vigilarium");
	fake(kSurv, 0, "", "[ \"$1\" = -v ] && echo 1.1; [ \"$1\" = -n ] && printf 'surveillance\\n'");
	VLIBSZLIST *list = list_of({"surveillance"});
	ASSERT_EQ(VEXOBackupAppExport(list, kApps.c_str(), 0), 0);
	EXPECT_EQ(testkit::read_file("/tmp/apps/_Vexo_app_surveillance"), "depend_shares=\"surveillance\"\n");
	// Searched for and not compared, because the record also has the version and share questions
	// of the same run.
	EXPECT_NE(calls(kSurv).find(call("<-b> </tmp/apps/@surveillance/>")), std::string::npos) << calls(kSurv);
	ASSERT_EQ(VEXOBackupAppImport(list, kApps.c_str(), 0, 0, 0), 0);
	EXPECT_NE(calls(kSurv).find(call("<-r> </tmp/apps/@surveillance/>")), std::string::npos);

	// An unusable version refuses both; a failed tool fails with the walk's reason.
	fake(kSurv, 0, "", "[ \"$1\" = -v ] && echo 2.0");
	EXPECT_EQ(VEXOBackupAppExport(list, kApps.c_str(), 0), -1);
	EXPECT_EQ(VEXOBackupAppImport(list, kApps.c_str(), 0, 0, 0), -1);
	const char kReason[] = "[The installed version of Vigilarium or its related package is not valid.]";
	EXPECT_EQ(event_texts(2), (std::vector<std::string>{std::string("backup refused: Vigilarium ") + kReason,
							     std::string("restore refused: Vigilarium ") + kReason}));
	// The version question leaves early with status 0, so the check passes, and status 4 is left
	// for the restore call itself. The failure is thus the tool's and not a refusal.
	fake(kSurv, 4, "", "[ \"$1\" = -v ] && echo 1.1 && exit 0");
	VLIBCErrSet(0);
	EXPECT_EQ(VEXOBackupAppImport(list, kApps.c_str(), 0, 0, 0), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x5600);
	// Waits for the third event, as the two refusals above are still in the list.
	EXPECT_EQ(event_texts(3).back(), "restore failed: Vigilarium [ ]");
	EXPECT_TRUE(logged(log, "backup_app_apply.cpp:N Failed to import application [surveillance], szAppPath=[/tmp/apps], "
				"vexoerr=[0x5600]"));

	// Not installed: a backup does nothing, successfully.
	std::filesystem::remove_all("/var/packages/Vigilarium");
	// Cleared so that the empty record below speaks for this last backup alone.
	std::filesystem::remove("/tmp/fake/" + base(kSurv) + ".calls");
	EXPECT_EQ(VEXOBackupAppExport(list, kApps.c_str(), 0), 0);
	EXPECT_EQ(calls(kSurv), "");
	VLIBCSzListFree(list);
}

} // namespace

} // namespace vexo::test::backup
