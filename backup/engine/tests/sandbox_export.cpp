// The configuration export and the recognition of what a restore is given, in an appliance
// root named "box", with the real tar: archives written by the export and laid by the tests,
// good and hostile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "confbkp_fixture.hpp"
#include "export_int.hpp"
#include "testkit/log_lines.hpp"
#include "testkit/run.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/tempdir.hpp"
#include "vexobackup/confbkp_export.h"

namespace vexo::test::backup {

namespace {

namespace fs = std::filesystem;

// The rows are plain functions that receive the export's context alone, so they report through
// this global. The Export fixture clears it before each test.
std::vector<std::string> g_ran; // the keys of the test rows that ran

// Writes one setting through the export's own context, so that a test can read it back from the
// packed database and see that the transaction was committed.
int row_ok(VEXO_CONFBKP *ctx)
{
	g_ran.push_back("ok");
	return SQLCmdExec(ctx, "insert into confbkp_config_tb values('FTP_port','21')", nullptr);
}
// Notes its key before failing, so a test can tell a row that ran and failed from one that was not
// reached.
int row_fails(VEXO_CONFBKP *)
{
	g_ran.push_back("fails");
	return -1;
}
// Stands after another row in its tables: its key in g_ran shows that the walk went on, its
// absence that the walk stopped.
int row_later(VEXO_CONFBKP *)
{
	g_ran.push_back("later");
	return 0;
}
// Leaves a megabyte that does not compress, then limits the size of files written from now on,
// so that tar cannot write the archive.
int row_tar_cannot_write(VEXO_CONFBKP *ctx)
{
	std::string noise;
	// A fixed seed gives the same bytes on each run. The unsigned product wraps by definition, and
	// the shift takes bits 16 to 23, because the low bits of such a generator repeat after short
	// periods and would compress.
	unsigned x = 12345;
	for (int i = 0; i < (1 << 20); i++)
		noise += static_cast<char>((x = x * 1103515245 + 12345) >> 16);
	// The file must be written before the limit below is set, since a megabyte is over that limit
	// and this process is bound by it too.
	testkit::write_file(std::string(ctx->szDirPath) + "/noise", noise);
	// Only the soft limit is lowered, to 256 KiB; the hard one stays unlimited so that the test
	// can raise the soft one again. Child processes inherit the limit, which is how it reaches
	// tar.
	const rlimit lim{256 * 1024, RLIM_INFINITY};
	// Zero on success, so the row counts as exported and the export goes on to the packing, where
	// the failure is wanted.
	return ::setrlimit(RLIMIT_FSIZE, &lim);
}

// The row with a null key ends the table.
const CONFBKP_ROUTINE kGood[] = {
	{"ok", "t:ok", row_ok, nullptr, 1},
	{"later", "t:later", row_later, nullptr, 2},
	{nullptr, nullptr, nullptr, nullptr, 0},
};
// The failing row stands between two good ones, so that a test sees both that earlier rows ran and
// that later ones did not.
const CONFBKP_ROUTINE kFailing[] = {
	{"ok", "t:ok", row_ok, nullptr, 1},
	{"fails", "t:fails", row_fails, nullptr, 2},
	{"later", "t:later", row_later, nullptr, 3},
	{nullptr, nullptr, nullptr, nullptr, 0},
};
const CONFBKP_ROUTINE kTarFails[] = {
	{"big", "t:big", row_tar_cannot_write, nullptr, 1},
	{nullptr, nullptr, nullptr, nullptr, 0},
};

// Names directly inside the folder, hidden ones included, without descending. A missing folder
// gives an empty list just as an empty one does.
std::vector<std::string> entries(const std::string &dir)
{
	std::vector<std::string> out;
	if (fs::exists(dir))
		for (const auto &e : fs::directory_iterator(dir))
			out.push_back(e.path().filename().string());
	// The directory iterator gives no fixed order, and the tests compare whole lists.
	std::sort(out.begin(), out.end());
	return out;
}

// The local date in the form the default archive name uses: eight digits, which fit the buffer
// with their terminator.
std::string today()
{
	const time_t now = std::time(nullptr);
	struct tm tm {};
	::localtime_r(&now, &tm);
	char buf[16];
	std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
	return buf;
}

class Export : public ::testing::Test {
protected:
	testkit::SyslogCapture log{"/dev/log"};
	void SetUp() override
	{
		// The global outlives the fixture, so keys of an earlier test would otherwise be counted
		// here.
		g_ran.clear();
		fs::create_directories("/etc.defaults");
		// These three values and the unique name below are what the archive's config_info is
		// expected to repeat.
		testkit::write_file("/etc.defaults/VERSION",
				    "majorversion=\"4\"\nminorversion=\"3\"\nbuildnumber=\"1234\"\n");
		testkit::write_file("/etc/vexoinfo.conf", "unique=\"vexo_alpha\"\n");
		// Only the parent is made: a test that exports to /tmp/out/new relies on the export to
		// create the last folder.
		fs::create_directories("/tmp/out");
	}
	bool logged(const std::string &text) { return testkit::logged(log.records(), "confbkp_export.cpp", text); }
	// No temporary folder of an export is left in /tmp.
	static void expect_no_temporary()
	{
		// A reverse search limited to position 0 is a prefix test: it gives 0 when the name begins
		// with the text and npos otherwise.
		for (const std::string &e : entries("/tmp"))
			EXPECT_NE(e.rfind("confbkp_", 0), 0u) << e;
	}
};

// The table may lack services, but the rows it has must appear in the order listed here, with the
// same text and event and with an export function.
TEST(RoutineTable, RowsPresentAreTheServicesInTheirOrder)
{
	const struct {
		const char *key, *text;
		unsigned event;
	} kServices[] = {
		{"user", "controlpanel:leaf_user", 0x12100012},
		{"group", "controlpanel:leaf_group", 0x12100014},
		{"share", "tree:leaf_sharefolder", 0x1210000c},
		{"app_privilege", "tree:leaf_appprivilege", 0x12100128},
		{"volume_quota", "confbackup:user_quota_desc", 0x12100129},
		{"app_bandwidth", "bandwidth:bandwidth_settings", 0x1210012a},
		{"workgroup_domain_ldap", "confbackup:confbkp_domain_ldap", 0x1210012b},
		{"workgroup", "network:wnds_group", 0x12100118},
		{"homeservice", "confbackup:confbkp_home_service", 0x1210011e},
		{"passwdstrength", "passwd:passwd_strength_title", 0x1210011f},
		{"cifs", "network:wnds_file_service", 0x1210011a},
		{"afp", "network:apple_subject", 0x1210011b},
		{"nfs", "tree:leaf_nfs", 0x1210011c},
		{"ftp", "tree:leaf_ftp", 0x12100018},
		{"netbkp", "tree:leaf_netbkpservice", 0x1210011d},
		{"webdav", "tree:leaf_webdav", 0x12100120},
		{"webservice", "controlpanel:leaf_service", 0x12100121},
		{"snmp", "tree:leaf_snmp", 0x12100125},
		{"scheduler", "confbackup:confbkp_task_scheduler", 0x12100126},
		{"diskreport", "confbackup:confbkp_disk_report", 0x12100127},
	};
	size_t next = 0;
	const CONFBKP_ROUTINE *row = grgConfbkpRoutine;
	for (; row->szKey; ++row) {
		// Skips services the table lacks. With rows "user" and "share", next is 1 after the first,
		// passes "group" and stops at 2. A row out of order or repeated finds no match ahead and
		// runs next to the end.
		while (next < std::size(kServices) && std::string(kServices[next].key) != row->szKey)
			next++;
		// Must be fatal, because the checks below index kServices with next.
		ASSERT_LT(next, std::size(kServices)) << row->szKey << " is not a service or is out of order";
		EXPECT_STREQ(row->szText, kServices[next].text);
		EXPECT_EQ(row->logEvent, kServices[next].event) << row->szKey;
		EXPECT_NE(row->exportFn, nullptr) << row->szKey;
		next++;
	}
	// The loop leaves row on the terminator, whose other pointers must be null as well.
	EXPECT_EQ(row->szText, nullptr);
	EXPECT_EQ(row->exportFn, nullptr);
	EXPECT_EQ(row->importFn, nullptr);
	// The empty export does nothing with its context, so null is accepted and counts as success.
	EXPECT_EQ(VEXOConfEmptyExport(nullptr), 0);
}

TEST_F(Export, TheArchiveHoldsTheFolderWithItsInformationAndDatabase)
{
	ASSERT_EQ(vexo::confbkp::export_with(kGood, "/tmp/out/new/a.qcf"), 0);
	EXPECT_EQ(g_ran, (std::vector<std::string>{"ok", "later"}));
	struct stat st {};
	ASSERT_EQ(::stat("/tmp/out/new/a.qcf", &st), 0);
	// Owner-only access is part of the contract, since the archive holds the appliance's
	// configuration.
	EXPECT_EQ(st.st_mode & 0777, 0600u);
	EXPECT_EQ(entries("/tmp/out/new"), std::vector<std::string>{"a.qcf"}); // no temporary beside it
	expect_no_temporary();

	fs::create_directories("/tmp/unpack");
	ASSERT_EQ(testkit::run_program({"tar", "-xzf", "/tmp/out/new/a.qcf", "-C", "/tmp/unpack"}).status, 0);
	EXPECT_EQ(entries("/tmp/unpack"), std::vector<std::string>{"ConfigBkp"});
	EXPECT_EQ(entries("/tmp/unpack/ConfigBkp"), (std::vector<std::string>{"_Vexo_ConfBkp.db", "config_info"}));
	const auto lines = testkit::read_lines("/tmp/unpack/ConfigBkp/config_info");
	// Fatal, because the lines are indexed below.
	ASSERT_EQ(lines.size(), 6u);
	EXPECT_EQ(lines[0].rfind("backup_time=\"", 0), 0u);
	// The text before the number, backup_time=" with its quote, is 13 characters long. The
	// conversion stops by itself at the closing quote.
	const long t = std::atol(lines[0].c_str() + 13);
	EXPECT_LE(std::labs(t - std::time(nullptr)), 60);
	// The remaining five lines are compared as a list, so their order is checked along with their
	// values.
	EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
		  (std::vector<std::string>{"conf_version=\"4\"", "kyr_majorversion=\"4\"", "kyr_minorversion=\"3\"",
					    "kyr_buildnumber=\"1234\"", "unique=\"vexo_alpha\""}));
	// The rows' transaction was committed before packing.
	EXPECT_EQ(sqlite3_tool("/tmp/unpack/ConfigBkp/_Vexo_ConfBkp.db", "select * from confbkp_config_tb;"),
		  "FTP_port|21\n");
}

TEST_F(Export, TheFirstFailingRowEndsTheExportWithoutAnArchive)
{
	// An archive already at the target shows whether a failed export touches it before success is
	// certain.
	testkit::write_file("/tmp/out/a.qcf", "old");
	EXPECT_EQ(vexo::confbkp::export_with(kFailing, "/tmp/out/a.qcf"), -1);
	EXPECT_EQ(g_ran, (std::vector<std::string>{"ok", "fails"}));
	EXPECT_EQ(testkit::read_file("/tmp/out/a.qcf"), "old");
	EXPECT_EQ(entries("/tmp/out"), std::vector<std::string>{"a.qcf"});
	expect_no_temporary();
	EXPECT_TRUE(logged("Fail to export [fails]"));
	EXPECT_TRUE(logged("ConfbkpExportEx() Failed!"));
}

TEST_F(Export, AFailingTarLeavesTheOldArchiveAndNoHalfFile)
{
	testkit::write_file("/tmp/out/a.qcf", "old");
	// The result is kept rather than asserted here, so that the limit is lifted first whatever the
	// outcome. Until then this process could not write a file past 256 KiB either.
	const int rc = vexo::confbkp::export_with(kTarFails, "/tmp/out/a.qcf");
	const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
	::setrlimit(RLIMIT_FSIZE, &unlimited);
	EXPECT_EQ(rc, -1);
	EXPECT_EQ(testkit::read_file("/tmp/out/a.qcf"), "old");
	// The old archive alone: neither a partial file nor a temporary one stands beside it.
	EXPECT_EQ(entries("/tmp/out"), std::vector<std::string>{"a.qcf"});
	expect_no_temporary();
	EXPECT_TRUE(logged("ConfBkpTarDir() tar confbkp file failed!"));
}

TEST_F(Export, WithoutAPathTheDefaultNameInTheWorkingFolderIsReplaced)
{
	const std::string name = "box_" + today() + ".qcf";
	char buf[64];
	ASSERT_EQ(VEXOConfbkpExportFileNameGet(buf, sizeof buf), 0);
	EXPECT_EQ(std::string(buf), name);
	// A short buffer cuts the name instead of failing: size 6 leaves five characters and the
	// terminator, so "box_" keeps only the first digit of the year.
	ASSERT_EQ(VEXOConfbkpExportFileNameGet(buf, 6), 0);
	EXPECT_STREQ(buf, "box_2");
	EXPECT_EQ(VEXOConfbkpExportFileNameGet(nullptr, 6), -1);

	// With a null path the export writes to "./", so the working folder decides where the archive
	// lands.
	ASSERT_EQ(::chdir("/tmp/out"), 0);
	testkit::write_file("/tmp/out/" + name, "old");
	::testing::internal::CaptureStderr();
	const int rc = vexo::confbkp::export_with(kGood, nullptr);
	// The capture is ended before the result is asserted, as a fatal failure would leave the test
	// with stderr still redirected.
	const std::string err = ::testing::internal::GetCapturedStderr();
	ASSERT_EQ(rc, 0);
	EXPECT_EQ(err, "remove old file ./" + name + "\nExport confbkp file to : ./" + name + " \n");
	EXPECT_EQ(entries("/tmp/out"), std::vector<std::string>{name});
	// Unlike entries(), tar lists members as they are stored, so this also fixes their order: the
	// folder, the database, then the information file.
	EXPECT_EQ(testkit::run_program({"tar", "-tzf", "/tmp/out/" + name}).out,
		  "ConfigBkp/\nConfigBkp/_Vexo_ConfBkp.db\nConfigBkp/config_info\n");
}

// Archives laid by the tests from a tree under /tmp/src.
class Recognize : public ::testing::Test {
protected:
	testkit::SyslogCapture log{"/dev/log"};
	const std::string task = "/tmp/task";
	char version[32] = "";
	char restore[256] = "";

	void SetUp() override
	{
		fs::create_directories("/tmp/src");
		fs::create_directories(task);
	}
	// Creates the parent folders too: "sub/x" makes /tmp/src/sub first. The helpers are static so
	// that lambdas without captures can call them.
	static void lay(const std::string &rel, const std::string &content = "x")
	{
		const std::string path = "/tmp/src/" + rel;
		fs::create_directories(path.substr(0, path.rfind('/')));
		testkit::write_file(path, content);
	}
	// The database is only the letter "x", which suffices because recognition goes by the member
	// names and the version in config_info.
	static void lay_v4(const std::string &top, const std::string &conf_version)
	{
		lay(top + "/config_info", "backup_time=\"1\"\nconf_version=\"" + conf_version + "\"\n");
		lay(top + "/_Vexo_ConfBkp.db");
	}
	// Packs the named members of /tmp/src (the tar options before them) into /tmp/up.qcf.
	static void pack(std::vector<std::string> members, std::vector<std::string> options = {})
	{
		// The folder change comes before the members, so their names are stored relative to
		// /tmp/src.
		std::vector<std::string> argv = {"tar", "-czf", "/tmp/up.qcf", "-C", "/tmp/src"};
		argv.insert(argv.end(), options.begin(), options.end());
		argv.insert(argv.end(), members.begin(), members.end());
		ASSERT_EQ(testkit::run_program(argv).status, 0);
	}
	// The members of a current archive, then more.
	static std::vector<TarMember> with_current(std::vector<TarMember> more)
	{
		// Three members, the folder entry among them; the test of the member cap counts on that
		// number.
		std::vector<TarMember> all = {tar_folder("ConfigBkp/", 0700),
					      tar_file("ConfigBkp/config_info", "conf_version=\"4\"\n"),
					      tar_file("ConfigBkp/_Vexo_ConfBkp.db", "db")};
		all.insert(all.end(), more.begin(), more.end());
		return all;
	}
	// A valid gzip stream around arbitrary data, for content that is compressed but is no tar.
	static void write_gz(const std::string &path, const std::string &data)
	{
		const auto r = testkit::run_program({"gzip", "-c"}, data);
		ASSERT_EQ(r.status, 0);
		testkit::write_file(path, r.out);
	}
	// The results go to the fixture's buffers, which keep their content between calls, so a loop
	// sees what each call wrote.
	int recognize() { return ConfBkpQcfRecognize("/tmp/up.qcf", task.c_str(), version, sizeof version, restore, sizeof restore); }
	bool logged(const std::string &text)
	{
		// The recognition's own lines, and the unpacking's it runs.
		const auto records = log.records();
		return testkit::logged(records, "confbkp_recognize.cpp", text) || testkit::logged(records, "untar.cpp", text);
	}
};

TEST_F(Recognize, EachLayoutGivesItsVersionAndRestoreFolder)
{
	// When both folders are present, ConfigBkp wins. A version above 4 is still recognized and
	// returns 0 as "confbkp_future", while one that is not wholly a number is refused.
	const struct {
		const char *name;
		std::vector<std::string> tops; // empty: a raw file
		const char *conf_version;
		const char *version, *restore; // restore "": the task folder
	} kCases[] = {
		{"raw file", {}, "", "confbkp_v1", ""},
		{"backup", {"backup"}, "", "confbkp_v2", "/backup"},
		{"Confbkp", {"Confbkp"}, "", "confbkp_v3", "/Confbkp"},
		{"ConfigBkp", {"ConfigBkp"}, "4", "confbkp_v4", "/ConfigBkp"},
		{"both folders", {"ConfigBkp", "Confbkp"}, "4", "confbkp_v4", "/ConfigBkp"},
		{"a later release", {"ConfigBkp"}, "5", "confbkp_future", "/ConfigBkp"},
		{"version with a tail", {"ConfigBkp"}, "4x", "confbkp_unknown", nullptr},
	};
	for (const auto &c : kCases) {
		SCOPED_TRACE(c.name);
		fs::remove_all("/tmp/src");
		fs::remove_all(task);
		fs::create_directories(task);
		if (c.tops.empty()) {
			testkit::write_file("/tmp/up.qcf", "legacy raw bytes");
		} else {
			for (const std::string &top : c.tops) {
				// The "backup" layout gets its file without an extension, because recognition is
				// expected to rename it to configbackup.qcf.
				if (top == "ConfigBkp")
					lay_v4(top, c.conf_version);
				else if (top == "Confbkp")
					lay(top + "/_Vexo_ConfBkp.db");
				else
					lay(top + "/configbackup", "raw");
			}
			pack(c.tops);
		}
		EXPECT_EQ(recognize(), c.restore ? 0 : -1);
		// The version is checked for failures too: a refusal must report "confbkp_unknown" and not
		// leave the previous case's value.
		EXPECT_STREQ(version, c.version);
		if (c.restore) {
			EXPECT_EQ(std::string(restore), task + c.restore);
		}
		// The loop made the folder with the default mode, so 0700 here shows that recognition
		// itself closed it to others.
		struct stat st {};
		ASSERT_EQ(::stat(task.c_str(), &st), 0);
		EXPECT_EQ(st.st_mode & 0777, 0700u);
		if (c.tops.empty()) {
			EXPECT_EQ(testkit::read_file(task + "/configbackup.qcf"), "legacy raw bytes");
		}
		if (!c.tops.empty() && c.tops[0] == "backup") {
			EXPECT_EQ(testkit::read_file(task + "/backup/configbackup.qcf"), "raw");
			EXPECT_FALSE(testkit::exists(task + "/backup/configbackup"));
		}
	}
	// The conversion of "4x" reads the 4 and stops at the x without setting errno, hence error 0.
	// The refusal comes from the leftover text.
	EXPECT_TRUE(logged("Fail to strtol() with szVersion=[4x], err=[0/Success]"));
}

TEST_F(Recognize, HostileUploadsChangeNothingOutsideTheTaskFolder)
{
	const std::string passwd = testkit::read_file("/etc/passwd");
	fs::create_directories("/tmp/elsewhere");
	// The file outside carries an acceptable version, so following a link to it would read as a
	// current archive and not as a refusal.
	testkit::write_file("/tmp/elsewhere/config_info", "conf_version=\"4\"\n");
	const struct {
		const char *name;
		void (*lay_and_pack)();
		const char *version;
		const char *log; // a line of the recognition's own, or nullptr
	} kCases[] = {
		{"truncated gzip",
		 [] {
			 lay_v4("ConfigBkp", "4");
			 pack({"ConfigBkp"});
			 // Half the file still begins with the gzip header, so it is taken for a damaged
			 // archive and not for a version 1 raw file.
			 const std::string all = testkit::read_file("/tmp/up.qcf");
			 testkit::write_file("/tmp/up.qcf", all.substr(0, all.size() / 2));
		 },
		 "confbkp_unknown", "Refused archive: its gzip stream is damaged"},
		{"member with ..",
		 [] {
			 // Only makes the folder sub exist, from which "../evil" leads to /tmp/src/evil.
			 lay("sub/x");
			 lay("evil");
			 // While packing, tar strips the leading "../", so the member arrives as "evil" and
			 // fails for having no known layout. The case with "../x" below is therefore written
			 // without tar.
			 ASSERT_EQ(testkit::run_program({"tar", "-czf", "/tmp/up.qcf", "-C", "/tmp/src/sub", "../evil"}).status, 0);
		 },
		 "confbkp_unknown", "unknown version"},
		{"absolute member",
		 [] {
			 lay("abs/evil");
			 // The P option keeps the leading slash, which tar would otherwise remove.
			 ASSERT_EQ(testkit::run_program({"tar", "-czPf", "/tmp/up.qcf", "/tmp/src/abs/evil"}).status, 0);
			 // With the source gone, the file can exist again only if unpacking wrote to the
			 // absolute path, which the loop checks afterwards.
			 fs::remove_all("/tmp/src/abs");
		 },
		 "confbkp_unknown", "Refused archive: member [/tmp/src/abs/evil] leaves the folder"},
		{"config_info a link",
		 [] {
			 lay("ConfigBkp/_Vexo_ConfBkp.db");
			 fs::create_symlink("/tmp/elsewhere/config_info", "/tmp/src/ConfigBkp/config_info");
			 pack({"ConfigBkp"});
		 },
		 "confbkp_unknown", "Refused archive: member [ConfigBkp/config_info] is a link or a special file"},
		{"database a link",
		 [] {
			 lay("Confbkp/x");
			 // The target need not exist: tar stores the link itself, and a write through it would
			 // show up as a new entry in /tmp/elsewhere.
			 fs::create_symlink("/tmp/elsewhere/db", "/tmp/src/Confbkp/_Vexo_ConfBkp.db");
			 pack({"Confbkp"});
		 },
		 "confbkp_unknown", "Refused archive: member [Confbkp/_Vexo_ConfBkp.db] is a link or a special file"},
		{"top folder a link",
		 [] {
			 fs::create_symlink("/tmp/elsewhere", "/tmp/src/ConfigBkp");
			 pack({"ConfigBkp"});
		 },
		 "confbkp_unknown", "Refused archive: member [ConfigBkp] is a link or a special file"},
		{"empty archive", [] { pack({}, {"-T", "/dev/null"}); }, "confbkp_unknown", "unknown version"},
		// A current archive with one member more that tar would refuse or follow.
		{"current archive and ../x",
		 [] { write_tar_gz("/tmp/up.qcf", with_current({tar_file("../x", "x")})); },
		 "confbkp_unknown", "Refused archive: member [../x] leaves the folder"},
		{"current archive and a hard link to /etc/passwd",
		 [] { write_tar_gz("/tmp/up.qcf", with_current({tar_link("ConfigBkp/pw", '1', "/etc/passwd")})); },
		 "confbkp_unknown", "Refused archive: member [ConfigBkp/pw] is a link or a special file"},
		{"current archive, a link and a file through it",
		 [] {
			 // The order matters: the link comes first, so that an unpacker that created it would
			 // send the next member into /tmp/elsewhere.
			 write_tar_gz("/tmp/up.qcf", with_current({tar_link("ConfigBkp/d", '2', "/tmp/elsewhere"),
								   tar_file("ConfigBkp/d/config_info", "x")}));
		 },
		 "confbkp_unknown", "Refused archive: member [ConfigBkp/d] is a link or a special file"},
		{"a file below a file",
		 [] { write_tar_gz("/tmp/up.qcf", with_current({tar_file("ConfigBkp/config_info/x", "x")})); },
		 "confbkp_unknown", "Refused archive: member [ConfigBkp/config_info/x] lies below a file"},
		{"a gzip stream that holds no tar", [] { write_gz("/tmp/up.qcf", std::string(2048, 'x')); }, "confbkp_unknown",
		 "Refused archive: is no tar archive"},
	};
	for (const auto &c : kCases) {
		SCOPED_TRACE(c.name);
		fs::remove_all("/tmp/src");
		fs::remove_all(task);
		fs::create_directories(task);
		// Needed before the case runs, because creating a symlink makes no parent folders.
		fs::create_directories("/tmp/src");
		c.lay_and_pack();
		const int rc = recognize();
		EXPECT_STREQ(version, c.version);
		EXPECT_EQ(rc, std::string(c.version) == "confbkp_unknown" ? -1 : 0);
		if (c.log) {
			EXPECT_TRUE(logged(c.log)) << c.log;
		}
		EXPECT_EQ(entries("/tmp/elsewhere"), std::vector<std::string>{"config_info"});
		EXPECT_EQ(testkit::read_file("/etc/passwd"), passwd);
		if (rc != 0) {
			EXPECT_TRUE(entries(task).empty()); // nothing of a refused archive is left
		}
		// From /tmp/task, "../x" and "../evil" would land here in /tmp.
		EXPECT_FALSE(testkit::exists("/tmp/x"));
		EXPECT_FALSE(testkit::exists("/tmp/evil"));
		EXPECT_FALSE(testkit::exists("/tmp/src/abs/evil"));
	}
}

// The archive's modes and owners are not kept: a "." of mode 0777, a folder anyone may write and
// a set-uid file of root's come out private and plain, and members the layouts do not have stay
// in the archive.
TEST_F(Recognize, UnpackedMembersAreRootsPrivateFilesOnly)
{
	// The names begin with "./", which must not hide the layout. The modes and the owner 1000 are
	// there to be dropped.
	write_tar_gz("/tmp/up.qcf", {tar_folder("./", 0777),
				     tar_folder("./ConfigBkp/", 0777, 1000),
				     tar_file("./ConfigBkp/config_info", "conf_version=\"4\"\n", 0666, 1000),
				     tar_file("./ConfigBkp/_Vexo_ConfBkp.db", "db", 04755),
				     tar_file("./ConfigBkp/run.sh", "#!/bin/sh\n", 04755),
				     tar_file("./other", "x", 0777)});
	ASSERT_EQ(recognize(), 0);
	EXPECT_STREQ(version, "confbkp_v4");
	EXPECT_EQ(entries(task), std::vector<std::string>{"ConfigBkp"});
	EXPECT_EQ(entries(task + "/ConfigBkp"), (std::vector<std::string>{"_Vexo_ConfBkp.db", "config_info"}));
	for (const std::string &path : {task, task + "/ConfigBkp", task + "/ConfigBkp/config_info",
					task + "/ConfigBkp/_Vexo_ConfBkp.db"}) {
		struct stat st {};
		ASSERT_EQ(::stat(path.c_str(), &st), 0);
		EXPECT_EQ(st.st_uid, 0u) << path;
		// The mask covers the set-id and sticky bits and all access by group and others. A kept
		// mode of 04755 would leave 04055 and fail.
		EXPECT_EQ(st.st_mode & 07077, 0u) << path;
		// Folders need the execute bit to be entered, files must not have it, so the owner's bits
		// differ: 0700 against 0600.
		EXPECT_EQ(st.st_mode & 0700, S_ISDIR(st.st_mode) ? 0700u : 0600u) << path;
	}
}

// Caps on the total size and the member count, set small here: an archive a little over either
// is refused and nothing of it is left; one within both unpacks.
TEST_F(Recognize, ArchivesOverTheCapsAreRefusedAndLeaveNothing)
{
	fs::create_directories("/etc.defaults");
	testkit::write_file("/etc.defaults/vexoinfo.conf", "confbkp_unpack_max_kb=\"64\"\nconfbkp_unpack_max_members=\"4\"\n");
	// The caps are 64 KiB and 4 members. The first case unpacks to 61440 + 17 + 2 = 61459 bytes,
	// under 65536, in exactly 4 members. Two files of 40 KiB pass singly but make 81920 together,
	// so sizes add up. The last case has 5 members only if the folder entry counts. Zeros compress
	// to very little, so it is the unpacked size that is limited.
	const struct {
		const char *name;
		std::vector<TarMember> members;
		int rc;
	} kCases[] = {
		{"within the caps", with_current({tar_zeros("ConfigBkp/encrypt", 60 * 1024)}), 0},
		{"a member over the size", with_current({tar_zeros("ConfigBkp/encrypt", 64 * 1024 + 1)}), -1},
		{"two members over the size",
		 {tar_file("ConfigBkp/config_info", "conf_version=\"4\"\n"),
		  tar_zeros("ConfigBkp/_Vexo_ConfBkp.db", 40 * 1024),
		  tar_zeros("ConfigBkp/encrypt", 40 * 1024)},
		 -1},
		{"one member too many", with_current({tar_file("ConfigBkp/encrypt", ""), tar_file("ConfigBkp/nfsBackupInfo", "")}), -1},
	};
	for (const auto &c : kCases) {
		SCOPED_TRACE(c.name);
		fs::remove_all(task);
		fs::create_directories(task);
		write_tar_gz("/tmp/up.qcf", c.members);
		EXPECT_EQ(recognize(), c.rc);
		EXPECT_STREQ(version, c.rc == 0 ? "confbkp_v4" : "confbkp_unknown");
		if (c.rc != 0) {
			EXPECT_TRUE(entries(task).empty());
		}
	}
	EXPECT_TRUE(logged("Refused archive: member [ConfigBkp/encrypt] exceeds the size allowed"));
	EXPECT_TRUE(logged("Refused archive: exceeds the member count"));
	// Takes the small caps out of the root again, so that they do not bind later unpacking.
	fs::remove("/etc.defaults/vexoinfo.conf");
}

TEST_F(Recognize, ALegacyBackupFolderIsCopiedIntoTheTaskFolder)
{
	lay("v/configbackup.qcf", "raw");
	// The raw file alone makes the folder version 1.
	ASSERT_EQ(ConfBkpFolderRecognize("/tmp/src/v", task.c_str(), version, sizeof version), 0);
	EXPECT_STREQ(version, "confbkp_v1");
	EXPECT_EQ(entries(task), std::vector<std::string>{"configbackup.qcf"});

	lay("v/_Vexo_UserBkp.db", "db");
	lay("v/encrypt", "keys");
	// Adding the user database turns the same folder into version 2. The task folder still holds
	// the first copy, so copying over an existing file must succeed.
	ASSERT_EQ(ConfBkpFolderRecognize("/tmp/src/v", task.c_str(), version, sizeof version), 0);
	EXPECT_STREQ(version, "confbkp_v2");
	EXPECT_EQ(entries(task), (std::vector<std::string>{"_Vexo_UserBkp.db", "configbackup.qcf", "encrypt"}));

	// Without the raw file the other two are not enough, and the folder is refused.
	fs::remove("/tmp/src/v/configbackup.qcf");
	EXPECT_EQ(ConfBkpFolderRecognize("/tmp/src/v", task.c_str(), version, sizeof version), -1);
	EXPECT_STREQ(version, "confbkp_unknown");
}

TEST_F(BackupFolder, TheBackupTimeComesFromTheInformationFileOrTheDatabase)
{
	time_t t = 0;
	VEXO_CONFBKP *ctx = open();
	ASSERT_NE(ctx, nullptr);
	const std::string info = dir + "/config_info";
	// A value with a tail fails but still hands out the digits read, 12 or 14. An information file
	// without the time gives 0 and an error even though the database has a row: the database is
	// used only when the file is absent.
	const struct {
		const char *info; // nullptr: none, the database's row instead
		const char *row;  // the database's value, nullptr: no row
		int rc;
		time_t time;
	} kCases[] = {
		{"backup_time=\"1426000000\"\n", "5", 0, 1426000000},
		{"backup_time=\"12ab\"\n", nullptr, -1, 12},
		{"conf_version=\"4\"\n", "5", -1, 0},
		{nullptr, "1400000000", 0, 1400000000},
		{nullptr, "14x", -1, 14},
		{nullptr, nullptr, -1, 0}, // no row
	};
	for (const auto &c : kCases) {
		SCOPED_TRACE(c.info ? c.info : c.row ? c.row : "none");
		::unlink(info.c_str());
		if (c.info)
			testkit::write_file(info, c.info);
		// Removes the previous case's row, so that the database holds at most the one this case
		// inserts.
		ASSERT_EQ(SQLCmdExec(ctx, "delete from conf_info_tb;", nullptr), 0);
		if (c.row) {
			char *sql = SQLCmdAlloc("insert into conf_info_tb values('backup_time','%q');", c.row);
			ASSERT_EQ(SQLCmdExec(ctx, sql, nullptr), 0);
			SQLCmdFree(sql);
		}
		// None of the expected times is 99, so an expected 0 proves that the call wrote the result
		// even when it failed.
		t = 99;
		EXPECT_EQ(VEXOConfbkpBkpTimeGet(ctx, &t), c.rc);
		EXPECT_EQ(t, c.time);
	}
	EXPECT_EQ(VEXOConfbkpBkpTimeGet(ctx, nullptr), -1);
	close(ctx);
}

} // namespace

} // namespace vexo::test::backup
