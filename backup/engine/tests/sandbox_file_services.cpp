// The AFP, CIFS and NFS settings of a configuration backup against the live settings of an
// appliance root: the rows an export writes, what a query reads back, what an import changes
// (and what it leaves alone), the texts it refuses and the order in which a failure stops it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "confbkp_fixture.hpp"
#include "testkit/accounts.hpp"
#include "testkit/inside.hpp"
#include "testkit/kemu.hpp"
#include "testkit/log_lines.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/syslog_sink.hpp"
#include "testkit/tempdir.hpp"
#include "vexobackup/confbkp_fileservice.h"
#include "vexocore/error.h"
#include "vexosdk/service.h"

namespace vexo::test::backup {

namespace {

namespace fs = std::filesystem;

using Rows = std::vector<std::pair<std::string, std::string>>;

// Missing parent directories are created first, so a test can lay a file into a tree that does not
// exist yet. The mode matters for the key table, which the tests lay with 0600.
void lay(const std::string &path, const std::string &text, unsigned mode = 0644)
{
	fs::create_directories(fs::path(path).parent_path());
	testkit::write_file(path, text, mode);
}

// A service's default description, enabled or not.
void service(const std::string &name, bool on)
{
	// service("samba", true) writes {"auto_start": "yes", "init_job_map": {"upstart": ["samba"]}},
	// so the job carries the same name as the service.
	lay("/usr/vexo/etc/vexoservice.d/" + name + ".cfg",
	    std::string(R"({"auto_start": ")") + (on ? "yes" : "no") + R"(", "init_job_map": {"upstart": [")" + name +
		    R"("]}})");
}

bool enabled(const char *name)
{
	// Any answer other than 1, an error code included, counts as not enabled.
	return VLIBServiceIsEnabled(name) == 1;
}

// A missing file becomes the text "(none)" instead of a read error. A comparison with expected
// contents then fails with a readable difference, and a search in a journal that was never written
// finds nothing.
std::string read_or_none(const std::string &path)
{
	return testkit::exists(path) ? testkit::read_file(path) : "(none)";
}

class FileServices : public OpenFolder {
protected:
	void SetUp() override
	{
		OpenFolder::SetUp();
		lay("/usr/vexo/vexosdk/texts/enu/events",
		    "[11800000]\n11800501=\"wins cleared@1\"\n11800502=\"wins dhcp @1\"\n11800503=\"wins @1\"\n"
		    "11800508=\"on @1\"\n11800509=\"off @1\"\n11800E0A=\"password @1\"\n11800E03=\"expiry @1\"\n");
		// Both the default and the live file start empty, so a setting counts as present only once
		// a test lays it.
		lay("/etc.defaults/vexoinfo.conf", "");
		lay("/etc/vexoinfo.conf", "");
	}

	void backup(const Rows &rows, const char *table = "confbkp_config_tb")
	{
		// Rows are added to what the table already holds; a test that needs a fresh backup deletes
		// the old rows first. The %q conversion doubles single quotes, so a value containing them
		// is stored as given. A failing ASSERT here ends this helper, not the test that called it.
		for (const auto &[k, v] : rows) {
			char *sql = sqlite3_mprintf("insert into %q values('%q','%q')", table, k.c_str(), v.c_str());
			ASSERT_EQ(SQLCmdExec(ctx, sql, nullptr), 0);
			sqlite3_free(sql);
		}
	}
	// The rows of the backup so far, as the sqlite3 tool prints them.
	std::string rows(const char *table = "confbkp_config_tb")
	{
		// The context is closed before the outside tool opens the database and is replaced by a
		// new one afterwards. A copy of ctx taken before this call must not be used after it.
		close(ctx);
		const std::string out = sqlite3_tool(db, std::string("select * from ") + table);
		ctx = open();
		return out;
	}
	// The count covers everything captured so far in the test, so a caller that may already have
	// caused the same line has to compare with an earlier count.
	int logged(const std::string &line) { return testkit::count_logged(log.messages(), line); }
	std::string journal() { return read_or_none("/var/lib/vexoos/journal"); }
};

// For each n, the n-th rename of the import fails (every settings file is rewritten through
// one); done() tells which of the import's steps took effect, in the import's order. The steps
// done always form a prefix that grows with n, the import fails while one of the first
// mustSucceed is not done, and the first run that no failure reached did them all.
void sweep_renames(const std::function<void()> &reset, const std::function<int()> &import,
		   const std::function<std::vector<bool>()> &done, std::size_t mustSucceed)
{
	std::size_t before = 0;
	// The limit only keeps an import that never succeeds from looping forever. An import with 63
	// or more renames would need a higher one.
	for (int n = 1; n < 64; n++) {
		SCOPED_TRACE("rename " + std::to_string(n));
		reset();
		// The fault is armed after the reset and disarmed before done() looks, so it can hit
		// nothing but the import itself.
		testkit::kemu_configure("fail rename " + std::to_string(n) + " EIO\n");
		const int rc = import();
		testkit::kemu_configure("");
		const std::vector<bool> steps = done();
		// Steps of {true, true, false, false} give a prefix of 2: nothing after index 1 may be
		// done, an earlier run may not have got further than 2, and with mustSucceed at 4 the
		// import must have returned -1.
		std::size_t prefix = 0;
		while (prefix < steps.size() && steps[prefix])
			prefix++;
		for (std::size_t i = prefix; i < steps.size(); i++)
			EXPECT_FALSE(steps[i]) << "step " << i << " done after an undone one";
		EXPECT_GE(prefix, before);
		before = prefix;
		if (prefix < mustSucceed) {
			EXPECT_EQ(rc, -1);
		}
		// Success alone does not end the sweep. When a step beyond mustSucceed fails, the import
		// may still return 0, and the next rename has to be tried until every step is done.
		if (rc == 0 && prefix == steps.size())
			return;
	}
	ADD_FAILURE() << "the import never got through";
}

// ---- AFP ----

void live_afp(bool on, const std::string &share, bool bonjour, const std::string &umask)
{
	service("atalk", on);
	service("bonjour", bonjour);
	// State left by an earlier import is cleared away, so the description just laid decides again
	// whether the service is on. The sweep depends on this, because it calls this function before
	// every run.
	fs::remove_all("/usr/vexo/etc/vexoservice.override");
	fs::remove_all("/run/vexoservice");
	// The text has the same layout the import is expected to write, so the tests can compare whole
	// files.
	lay("/var/lib/vexoos/afp", "enabled=\"" + std::string(on ? "yes" : "no") + "\"\ntimemachine=\"" + share + "\"\n");
	lay("/etc/vexoinfo.conf", "afp_umask=\"" + umask + "\"\n");
}

TEST_F(FileServices, AfpRowsComeBackOntoAChangedSystem)
{
	live_afp(true, "tm", false, "yes");
	ASSERT_EQ(VEXOConfbkpAFPExport(ctx), 0);
	EXPECT_EQ(rows(), "AFP_isEnableAFP|1\nAFP_TimeMachineShare|tm\nAFP_isEnableBonjour|0\nAFP_isEnableUmask|1\n");

	// Each of the four settings is now the opposite of what was exported, so a value that matches
	// afterwards can only have come from the backup's rows.
	live_afp(false, "", true, "no");
	ASSERT_EQ(VEXOConfbkpAFPImport(ctx), 0);
	EXPECT_TRUE(enabled("atalk"));
	EXPECT_FALSE(enabled("bonjour"));
	EXPECT_EQ(testkit::read_file("/var/lib/vexoos/afp"), "enabled=\"yes\"\ntimemachine=\"tm\"\n");
	EXPECT_EQ(testkit::read_file("/etc/vexoinfo.conf"), "afp_umask=\"yes\"\n");

	// a value longer than "yes" is simply not on
	live_afp(false, "", false, "yes-please");
	// The first export's rows have to go, or the second export's rows would be listed along with
	// them.
	sqlite3_exec(ctx->pDb, "delete from confbkp_config_tb", nullptr, nullptr, nullptr);
	ASSERT_EQ(VEXOConfbkpAFPExport(ctx), 0);
	EXPECT_EQ(rows(), "AFP_isEnableAFP|0\nAFP_TimeMachineShare|\nAFP_isEnableBonjour|0\nAFP_isEnableUmask|0\n");
}

TEST_F(FileServices, AfpBackupWithoutRowsRestoresEverythingOff)
{
	// Everything is on beforehand, which shows that a missing row means off, or an empty share
	// name, and not "keep the live value".
	live_afp(true, "tm", true, "yes");
	ASSERT_EQ(VEXOConfbkpAFPImport(ctx), 0);
	EXPECT_FALSE(enabled("atalk"));
	EXPECT_FALSE(enabled("bonjour"));
	EXPECT_EQ(testkit::read_file("/var/lib/vexoos/afp"), "enabled=\"no\"\ntimemachine=\"\"\n");
	EXPECT_EQ(testkit::read_file("/etc/vexoinfo.conf"), "afp_umask=\"no\"\n");
}

TEST_F(FileServices, AfpShareNameWithALineBreakRestoresNothing)
{
	live_afp(false, "", false, "no");
	// Written as it stands, this share name would add a second enabled line to the AFP settings.
	// The other two rows ask for visible changes, so atalk still off and the umask still "no" show
	// that the refusal comes before the first step.
	backup({{"AFP_isEnableAFP", "1"}, {"AFP_TimeMachineShare", "tm\nenabled=\"yes\""}, {"AFP_isEnableUmask", "1"}});
	EXPECT_EQ(VEXOConfbkpAFPImport(ctx), -1);
	EXPECT_FALSE(enabled("atalk"));
	EXPECT_EQ(testkit::read_file("/etc/vexoinfo.conf"), "afp_umask=\"no\"\n");
	EXPECT_EQ(journal().find("VEXOUISetAFP"), std::string::npos);
}

TEST_F(FileServices, AfpImportStopsAtTheFirstFailingStep)
{
	backup({{"AFP_isEnableAFP", "1"}, {"AFP_TimeMachineShare", "tm"}, {"AFP_isEnableBonjour", "1"},
		{"AFP_isEnableUmask", "1"}});
	// The reset differs from the backup in all four settings, so no step can look done before the
	// import has run. The list gives the order: share settings, atalk, umask, bonjour. All four
	// are required, so a failure in any of them must return -1.
	sweep_renames([] { live_afp(false, "", false, "no"); }, [&] { return VEXOConfbkpAFPImport(ctx); },
		      [] {
			      return std::vector<bool>{
				      testkit::read_file("/var/lib/vexoos/afp") == "enabled=\"yes\"\ntimemachine=\"tm\"\n",
				      enabled("atalk"), testkit::read_file("/etc/vexoinfo.conf") == "afp_umask=\"yes\"\n",
				      enabled("bonjour")};
		      },
		      4);
	// a failing call of the AFP library fails the import before anything else
	live_afp(false, "", false, "no");
	fs::remove("/var/lib/vexoos/journal");
	lay("/var/lib/vexoos/faults", "VEXOUISetAFP 1 0x0B00\n");
	// The sweep above may already have logged this line, so the check is for one more and not for
	// a total of one.
	const int before = logged("afp.cpp:N Failed to set TimeMachineShare!");
	EXPECT_EQ(VEXOConfbkpAFPImport(ctx), -1);
	EXPECT_FALSE(enabled("atalk"));
	EXPECT_EQ(logged("afp.cpp:N Failed to set TimeMachineShare!"), before + 1);
}

// ---- CIFS ----

const char kSmbConf[] = "/usr/vexo/etc/smb.conf";
const char kSmbInfo[] = "/usr/vexo/etc/smbinfo.conf";

// A live Windows file service: running, WINS server, "max protocol" (none: no line), the
// local master browser, oplock_disabled and smbxferlog.
void live_cifs(const std::string &wins, const std::string &proto, bool lmb, bool oplockOff, bool xferlog,
	       const std::string &winsHow = "static")
{
	service("samba", true);
	fs::remove_all("/usr/vexo/etc/vexoservice.override");
	fs::remove_all("/run/vexoservice");
	std::string global = "[global]\n\tworkgroup = WG\n";
	// An empty WINS server or protocol leaves its line out altogether, which is not the same as a
	// line with an empty value.
	if (!wins.empty())
		global += "\twins server = " + wins + "\n";
	if (!proto.empty())
		global += "\tmax protocol = " + proto + "\n";
	global += std::string("\tlocal master = ") + (lmb ? "yes" : "no") + "\n";
	lay(kSmbConf, global);
	// The signing line is not among the file-service settings; it is here so a test can see that
	// an import keeps it.
	lay(kSmbInfo, "[global]\n    follow symlinks=yes\n    log level=2\n    veto files=/x/\n    enable veto files=yes\n"
		      "    server signing=yes\n");
	lay("/etc/vexoinfo.conf", std::string("oplock_disabled=\"") + (oplockOff ? "yes" : "no") + "\"\nsmbxferlog=\"" +
					  (xferlog ? "yes" : "no") + "\"\nwins=\"" + winsHow + "\"\n");
}

TEST_F(FileServices, CifsExportWritesItsRowsInOrder)
{
	// Snapshot support decides whether the CIFS_Disable_Shadow_Copy row is written at all. The
	// pass without it also has no protocol line in smb.conf, which exports as NT1 with CIFS_SMB2
	// at 0.
	for (const bool snapshots : {false, true}) {
		SCOPED_TRACE(snapshots);
		lay("/etc.defaults/vexoinfo.conf", snapshots ? "support_share_snapshot=\"yes\"\n" : "");
		live_cifs("10.0.0.1", snapshots ? "SMB3" : "", true, false, true);
		backup({}); // nothing before
		sqlite3_exec(ctx->pDb, "delete from confbkp_config_tb", nullptr, nullptr, nullptr);
		ASSERT_EQ(VEXOConfbkpCIFSExport(ctx), 0);
		EXPECT_EQ(rows(), std::string("CIFS_Enable_Win_File_Service|1\nCIFS_WinsServer|10.0.0.1\nCIFS_Optimize_DB|0\n"
					      "CIFS_Enable_Local_Master_Browser|1\nCIFS_Enable_Transfer_Log|1\nCIFS_Symlinks|1\n"
					      "CIFS_Widelinks|0\nCIFS_Msdfs|0\nCIFS_Enable_Vetofiles|1\nCIFS_Vetofiles|/x/\n"
					      "CIFS_Level|2\nCIFS_DIR_Sort|0\nCIFS_Reset_On_Zero_Vc|0\n") +
					  (snapshots ? "CIFS_SMB2|1\nCIFS_Max_Protocol|SMB3\nCIFS_UnixMask|0\n"
						       "CIFS_Disable_Shadow_Copy|0\n"
						     : "CIFS_SMB2|0\nCIFS_Max_Protocol|NT1\nCIFS_UnixMask|0\n"));
	}
	fs::remove(kSmbConf);
	EXPECT_EQ(VEXOConfbkpCIFSExport(ctx), -1) << "the local master browser cannot be read";
}

TEST_F(FileServices, CifsProtocolOfOlderBackupsAndNewerOnes)
{
	// CIFS_SMB2 on its own maps 1 to SMB2_10 and 0 to NT1. Once CIFS_Max_Protocol is present it
	// wins, whichever of the two rows comes first. With neither row the protocol stays empty.
	struct Case {
		Rows rows;
		const char *want;
	} cases[] = {
		{{{"CIFS_SMB2", "1"}}, "SMB2_10"},
		{{{"CIFS_SMB2", "0"}}, "NT1"},
		{{{"CIFS_SMB2", "1"}, {"CIFS_Max_Protocol", "SMB3"}}, "SMB3"},
		{{{"CIFS_Max_Protocol", "SMB2"}, {"CIFS_SMB2", "0"}}, "SMB2"},
		{{}, ""},
	};
	for (const Case &c : cases) {
		sqlite3_exec(ctx->pDb, "delete from confbkp_config_tb", nullptr, nullptr, nullptr);
		backup(c.rows);
		CONFBKP_CIFS got{};
		ASSERT_EQ(VEXOConfbkpCIFSQuery(ctx, &got), 0);
		EXPECT_STREQ(got.szMaxProtocol, c.want);
		VEXOConfbkpCIFSDestory(&got);
	}
	// The protocol reaches smb.conf as the backup says.
	sqlite3_exec(ctx->pDb, "delete from confbkp_config_tb", nullptr, nullptr, nullptr);
	// The empty WINS row is needed: an empty value means no server, while a missing row makes the
	// WINS step fail.
	backup({{"CIFS_Enable_Win_File_Service", "1"}, {"CIFS_WinsServer", ""}, {"CIFS_SMB2", "1"}});
	live_cifs("", "", false, false, false);
	ASSERT_EQ(VEXOConfbkpCIFSImport(ctx), 0);
	// The whole file is compared. The rewritten form has its keys sorted, no leading tabs and a
	// blank before each line end, unlike the layout live_cifs lays.
	EXPECT_EQ(testkit::read_file(kSmbConf), "[global]\nlocal master = no \nmax protocol = SMB2_10 \nworkgroup = WG \n");
}

TEST_F(FileServices, CifsImportOfTheLiveSettingsChangesNoFileButTheAdvancedOptions)
{
	live_cifs("10.0.0.1", "SMB2", true, true, false);
	ASSERT_EQ(VEXOConfbkpCIFSExport(ctx), 0);
	// Equal text would not reveal a needless rewrite. A settings file replaced through a rename
	// gets a new inode, so an unchanged inode number shows that the file was left alone.
	struct stat before[3], after[3];
	const char *files[] = {kSmbConf, "/etc/vexoinfo.conf", "/usr/vexo/etc/vexoservice.d/samba.cfg"};
	std::string text[3];
	for (int i = 0; i < 3; i++) {
		ASSERT_EQ(::stat(files[i], &before[i]), 0);
		text[i] = testkit::read_file(files[i]);
	}
	ASSERT_EQ(VEXOConfbkpCIFSImport(ctx), 0);
	for (int i = 0; i < 3; i++) {
		ASSERT_EQ(::stat(files[i], &after[i]), 0);
		EXPECT_EQ(after[i].st_ino, before[i].st_ino) << files[i];
		EXPECT_EQ(testkit::read_file(files[i]), text[i]) << files[i];
	}
	EXPECT_FALSE(fs::exists("/usr/vexo/etc/vexoservice.override/samba.cfg"));
	EXPECT_TRUE(event_texts().empty());
	// The advanced options are the exception: they are set even when nothing differs, whereas the
	// WINS setter is not called for an unchanged server.
	EXPECT_NE(journal().find("VEXOSMBAdvConfSet\t1\n"), std::string::npos);
	EXPECT_EQ(journal().find("VEXOWinsSet\t"), std::string::npos);
}

TEST_F(FileServices, CifsEachChangedSettingLogsItsEvent)
{
	// The guest account starts with an expiry of 19500, so the test can see the import remove it
	// when the local master browser is turned on.
	testkit::Accounts()
		.passwd("guest", 1025, 100, "Guest", "/nonexist", "/sbin/nologin")
		.shadow("guest", "$6$g$hash", "19000:0:99999:7:::19500:")
		.vexouser("guest")
		.group("users", 100, "guest")
		.all_local()
		.lay();
	backup({{"CIFS_Enable_Win_File_Service", "1"}, {"CIFS_WinsServer", "10.0.0.9"}, {"CIFS_Optimize_DB", "1"},
		{"CIFS_Enable_Local_Master_Browser", "1"}, {"CIFS_Enable_Transfer_Log", "0"}, {"CIFS_Symlinks", "0"},
		{"CIFS_Level", "3"}, {"CIFS_SMB2", "1"}, {"CIFS_Max_Protocol", "SMB3"}});
	live_cifs("10.0.0.1", "NT1", false, false, true, "DHCP");
	ASSERT_EQ(VEXOConfbkpCIFSImport(ctx), 0);
	// The order is that of the import's steps: WINS, oplock, browser with the two guest changes,
	// transfer log. The list is cumulative, so the later checks repeat these six and add to them.
	EXPECT_EQ(event_texts(6), (std::vector<std::string>{"wins dhcp 10.0.0.9", "on cifs_oplock", "on Local Master Browser",
							    "password guest", "expiry guest", "off Enable SMB Log"}));
	for (const char *line : {"\tlocal master = yes\n", "\tmax protocol = SMB3\n", "\twins server = 10.0.0.9\n"})
		EXPECT_NE(testkit::read_file(kSmbConf).find(line), std::string::npos) << line;
	EXPECT_EQ(testkit::read_file("/etc/vexoinfo.conf"), "oplock_disabled=\"yes\"\nsmbxferlog=\"no\"\nwins=\"DHCP\"\n");
	// no expiry for the guest account, written through the account library
	EXPECT_EQ(testkit::read_file("/etc/shadow").substr(0, 19), "guest:$6$g$hash:190");
	EXPECT_EQ(testkit::read_file("/etc/shadow").find(":19500:"), std::string::npos);
	EXPECT_NE(journal().find("VEXOUserSet\t"), std::string::npos);
	// the file-service members only: the domain's signing stays
	EXPECT_EQ(testkit::read_file(kSmbInfo).find("follow symlinks=no") != std::string::npos, true);
	EXPECT_EQ(testkit::read_file(kSmbInfo).find("log level=3") != std::string::npos, true);
	EXPECT_EQ(testkit::read_file(kSmbInfo).find("server signing=yes") != std::string::npos, true);

	// Clearing the WINS server and turning the browser off: the cleared event, no guest change.
	sqlite3_exec(ctx->pDb, "delete from confbkp_config_tb", nullptr, nullptr, nullptr);
	// No browser row means off, which gives the second new event. The protocol and oplock rows
	// repeat the live values, and the missing transfer log row matches a log that is already off,
	// so none of them adds an event.
	backup({{"CIFS_Enable_Win_File_Service", "1"}, {"CIFS_WinsServer", ""}, {"CIFS_Max_Protocol", "SMB3"},
		{"CIFS_Optimize_DB", "1"}});
	ASSERT_EQ(VEXOConfbkpCIFSImport(ctx), 0);
	EXPECT_EQ(event_texts(8), (std::vector<std::string>{"wins dhcp 10.0.0.9", "on cifs_oplock", "on Local Master Browser",
							    "password guest", "expiry guest", "off Enable SMB Log",
							    "wins cleared ", "off Local Master Browser"}));

	// A server given by hand rather than by DHCP.
	lay("/etc/vexoinfo.conf", "oplock_disabled=\"yes\"\nsmbxferlog=\"no\"\nwins=\"static\"\n");
	sqlite3_exec(ctx->pDb, "delete from confbkp_config_tb", nullptr, nullptr, nullptr);
	// Apart from the server, these rows match the live settings, so exactly one event is added and
	// looking at the last one is enough.
	backup({{"CIFS_Enable_Win_File_Service", "1"}, {"CIFS_WinsServer", "10.0.0.7"}, {"CIFS_Max_Protocol", "SMB3"},
		{"CIFS_Optimize_DB", "1"}});
	ASSERT_EQ(VEXOConfbkpCIFSImport(ctx), 0);
	EXPECT_EQ(event_texts(9).back(), "wins 10.0.0.7");
}

TEST_F(FileServices, CifsStepsThatFailAreLoggedAndTheRestStillRun)
{
	live_cifs("10.0.0.1", "NT1", false, false, false);
	// The WINS row is left out on purpose, so that step fails for lack of a value while the
	// service, protocol and oplock steps have real changes to make.
	backup({{"CIFS_Enable_Win_File_Service", "0"}, {"CIFS_Optimize_DB", "1"}, {"CIFS_Max_Protocol", "SMB2"}});
	lay("/var/lib/vexoos/faults", "VEXOSMBAdvConfSet 1 0x0B00\n");
	ASSERT_EQ(VEXOConfbkpCIFSImport(ctx), 0) << "no WINS row and a failing advanced-option write";
	EXPECT_EQ(logged("cifs.cpp:N Paremeter error!"), 1);
	EXPECT_EQ(logged("cifs.cpp:N CIFSWinsServerRestore() Failed!"), 1);
	EXPECT_EQ(logged("cifs.cpp:N CIFSAdvOptRestore() Failed!"), 1);
	EXPECT_FALSE(enabled("samba"));
	// The failed WINS step leaves the live server in place; it does not clear it.
	EXPECT_NE(testkit::read_file(kSmbConf).find("wins server = 10.0.0.1"), std::string::npos);
	// The blank after SMB2 matters, because without it SMB2_10 would match as well.
	EXPECT_NE(testkit::read_file(kSmbConf).find("max protocol = SMB2 "), std::string::npos);
	EXPECT_EQ(testkit::read_file("/etc/vexoinfo.conf").substr(0, 22), "oplock_disabled=\"yes\"\n");

	// Only rows that cannot be read fail the import.
	backup({{"CIFS_Vetofiles", std::string(1100, 'v')}});
	EXPECT_EQ(VEXOConfbkpCIFSImport(ctx), -1);
	EXPECT_EQ(logged("cifs.cpp:N  Failed to get cifs config info from import DB "), 1);
	EXPECT_EQ(logged("cifs.cpp:N Failed to VEXOConfbkpCIFSQuery!"), 1);
}

TEST_F(FileServices, CifsTextsThatWouldAddSmbSettingsRestoreNothing)
{
	// The first and third texts would carry extra lines into smb.conf. The second has no line
	// break but is refused too, since protocol names must match in case. The third has a valid
	// protocol, so its refusal shows that the WINS text is checked before the protocol is written.
	const Rows bad[] = {
		{{"CIFS_Max_Protocol", "SMB2\n\troot preexec = /bin/sh -c id"}},
		{{"CIFS_Max_Protocol", "smb2"}},
		{{"CIFS_Max_Protocol", "SMB2"}, {"CIFS_WinsServer", "10.0.0.2\r\n\tinclude = /tmp/x"}},
	};
	for (const Rows &rows : bad) {
		live_cifs("10.0.0.1", "NT1", false, false, false);
		const std::string smb = testkit::read_file(kSmbConf), info = testkit::read_file(kSmbInfo);
		sqlite3_exec(ctx->pDb, "delete from confbkp_config_tb", nullptr, nullptr, nullptr);
		// These rows alone would stop samba and change the oplock setting, so a samba that is
		// still enabled proves that no step ran before the refusal.
		backup({{"CIFS_Enable_Win_File_Service", "0"}, {"CIFS_Optimize_DB", "1"}});
		backup(rows);
		EXPECT_EQ(VEXOConfbkpCIFSImport(ctx), -1) << rows[0].second;
		EXPECT_EQ(testkit::read_file(kSmbConf), smb);
		EXPECT_EQ(testkit::read_file(kSmbInfo), info);
		EXPECT_TRUE(enabled("samba"));
	}
}

// ---- NFS ----

const char kIdmapd[] = "/etc/idmapd.conf";
const char kKeytab[] = "/etc/nfs/krb5.keytab";

void live_nfs(bool on, bool kerberos)
{
	service("nfsd", on);
	fs::remove_all("/usr/vexo/etc/vexoservice.override");
	fs::remove_all("/run/vexoservice");
	// The Kerberos line is present only on request. The key table is not touched here, so each
	// test lays or removes it itself.
	lay("/var/lib/vexoos/nfs", std::string("read_size=\"4096\"\nwrite_size=\"4096\"\nv4=\"0\"\ndef_unix=\"0\"\n"
					       "statd_port=\"0\"\nnlm_port=\"0\"\ncustom_port=\"0\"\nprincipal=\"\"\n") +
					   (kerberos ? "kerberos=\"yes\"\n" : ""));
	lay(kIdmapd, "[General]\nDomain = old.lan\n");
}

TEST_F(FileServices, NfsExportCarriesSettingsMappingAndKeyTable)
{
	live_nfs(true, true);
	// This replaces the file live_nfs has just laid. It has no write_size, which is why the export
	// below shows the default of 8192 and not 4096.
	lay("/var/lib/vexoos/nfs", "read_size=\"32768\"\nv4=\"1\"\nstatd_port=\"4001\"\nprincipal=\"nfs/box@R\"\n"
				   "kerberos=\"yes\"\n");
	// The static entries are laid with b before a, while the backup table is expected to list a
	// first.
	lay(kIdmapd, "[General]\nDomain = lan\n[Mapping]\nNobody-User = nobody\n[Static]\nb@R = b\na@R = a\n");
	lay(kKeytab, "keys", 0600);
	ASSERT_EQ(VEXOConfbkpNFSExport(ctx), 0);
	EXPECT_EQ(rows(), "NFS_isEnableNFS|1\nNFS_ReadSize|32768\nNFS_WriteSize|8192\nNFS_Principal|nfs/box@R\n"
			  "NFS_V4Enable|1\nNFS_DefUnixEnable|0\nNFS_CustomPortEnable|0\nNFS_StatdPort|4001\nNFS_NlmPort|0\n"
			  "NFS_Domain|lan\nNFS_NobodyUser|nobody\nNFS_NobodyGroup|\nNFS_MapMethod|\nNFS_GSSMapMethod|\n");
	EXPECT_EQ(rows("confbkp_nfs_idmap_tb"), "a@R|a\nb@R|b\n");
	const auto listed = testkit::run_program({"tar", "-tzf", dir + "/nfsBackupInfo"});
	EXPECT_EQ(listed.out, "krb5.keytab\n");

	// Without Kerberos in use nothing is packed.
	fs::remove(dir + "/nfsBackupInfo");
	// The key table still exists at this point, so a missing archive is due to the Kerberos
	// setting and not to a lack of anything to pack.
	lay("/var/lib/vexoos/nfs", "");
	sqlite3_exec(ctx->pDb, "delete from confbkp_config_tb; delete from confbkp_nfs_idmap_tb", nullptr, nullptr, nullptr);
	ASSERT_EQ(VEXOConfbkpNFSExport(ctx), 0);
	EXPECT_FALSE(fs::exists(dir + "/nfsBackupInfo"));
}

TEST_F(FileServices, NfsBackupWithoutRowsRestoresTheDefaults)
{
	// The live sizes of 4096 and def_unix of 0 differ from the defaults, so finding 8192 and 1
	// afterwards shows that missing rows overwrite live values.
	live_nfs(true, false);
	ASSERT_EQ(VEXOConfbkpNFSImport(ctx), 0);
	EXPECT_FALSE(enabled("nfsd"));
	EXPECT_EQ(testkit::read_file("/var/lib/vexoos/nfs"),
		  "read_size=\"8192\"\nwrite_size=\"8192\"\nv4=\"0\"\ndef_unix=\"1\"\nstatd_port=\"0\"\nnlm_port=\"0\"\n"
		  "custom_port=\"0\"\nprincipal=\"\"\n");
	EXPECT_EQ(testkit::read_file(kIdmapd), "[General]\nDomain = \n\n[Mapping]\nNobody-User = guest\nNobody-Group = users\n\n"
					       "[Translation]\nMethod = nsswitch\nGSS-Methods = static,vexomap\n");

	// The principal is not restored; the mapping's entries are.
	backup({{"NFS_isEnableNFS", "1"}, {"NFS_ReadSize", "16384"}, {"NFS_Principal", "nfs/old@R"}, {"NFS_Domain", "lan"}});
	backup({{"c@R", "c"}}, "confbkp_nfs_idmap_tb");
	ASSERT_EQ(VEXOConfbkpNFSImport(ctx), 0);
	EXPECT_TRUE(enabled("nfsd"));
	EXPECT_EQ(testkit::read_file("/var/lib/vexoos/nfs").substr(0, 36), "read_size=\"16384\"\nwrite_size=\"8192\"\n");
	EXPECT_NE(testkit::read_file("/var/lib/vexoos/nfs").find("principal=\"\""), std::string::npos);
	EXPECT_EQ(testkit::read_file(kIdmapd).substr(0, 26), "[General]\nDomain = lan\n\n[M");
	EXPECT_NE(testkit::read_file(kIdmapd).find("[Static]\nc@R = c\n"), std::string::npos);
}

TEST_F(FileServices, NfsKeyTableFollowsTheBackup)
{
	// a backup made without Kerberos removes the live key table
	live_nfs(true, true);
	// Kerberos is in use on the live system but the backup folder holds no archive, and that
	// combination is what removes the table.
	lay(kKeytab, "old", 0600);
	ASSERT_EQ(VEXOConfbkpNFSImport(ctx), 0);
	EXPECT_FALSE(fs::exists(kKeytab));

	// one with it installs the backed-up table
	lay("/tmp/pack/krb5.keytab", "backed up");
	ASSERT_EQ(testkit::run_program({"tar", "-C", "/tmp/pack", "-czf", dir + "/nfsBackupInfo", "krb5.keytab"}).status, 0);
	ASSERT_EQ(VEXOConfbkpNFSImport(ctx), 0);
	EXPECT_EQ(read_or_none(kKeytab), "backed up");

	// a link packed in its place is not followed
	fs::remove(dir + "/krb5.keytab");
	fs::remove("/tmp/pack/krb5.keytab");
	lay("/tmp/secret", "not a key table");
	// tar stores the link itself and not its target. Following it would install the contents of
	// /tmp/secret as the key table; instead the import succeeds and the live table stays.
	fs::create_symlink("/tmp/secret", "/tmp/pack/krb5.keytab");
	ASSERT_EQ(testkit::run_program({"tar", "-C", "/tmp/pack", "-czf", dir + "/nfsBackupInfo", "krb5.keytab"}).status, 0);
	lay(kKeytab, "live", 0600);
	ASSERT_EQ(VEXOConfbkpNFSImport(ctx), 0);
	EXPECT_EQ(read_or_none(kKeytab), "live");

	// without Kerberos in use the table is left alone
	fs::remove(dir + "/nfsBackupInfo");
	// As in the first case there is no archive, but with Kerberos off the live table must survive.
	live_nfs(true, false);
	ASSERT_EQ(VEXOConfbkpNFSImport(ctx), 0);
	EXPECT_EQ(read_or_none(kKeytab), "live");
}

TEST_F(FileServices, NfsMappingTextsWithLineBreaksRestoreNothing)
{
	// Each pair holds configuration rows first and mapping entries second. Between them the cases
	// cover a domain, a nobody user and both sides of a static entry; a lone carriage return is
	// refused just like a newline.
	const std::pair<Rows, Rows> bad[] = {
		{{{"NFS_Domain", "lan\n[Translation]\nMethod = static"}}, {}},
		{{{"NFS_NobodyUser", "guest\r"}}, {}},
		{{}, {{"a@R\n[General]", "a"}}},
		{{}, {{"a@R", "a\nDomain = x"}}},
	};
	for (const auto &[config, entries] : bad) {
		live_nfs(false, false);
		sqlite3_exec(ctx->pDb, "delete from confbkp_config_tb; delete from confbkp_nfs_idmap_tb", nullptr, nullptr, nullptr);
		// This row would enable nfsd, so the service staying off shows that the mapping texts are
		// checked before the first step.
		backup({{"NFS_isEnableNFS", "1"}});
		backup(config);
		backup(entries, "confbkp_nfs_idmap_tb");
		EXPECT_EQ(VEXOConfbkpNFSImport(ctx), -1);
		EXPECT_FALSE(enabled("nfsd"));
		EXPECT_EQ(testkit::read_file(kIdmapd), "[General]\nDomain = old.lan\n");
	}
}

TEST_F(FileServices, NfsImportStopsAtTheFirstFailingStep)
{
	backup({{"NFS_isEnableNFS", "1"}, {"NFS_ReadSize", "16384"}, {"NFS_V4Enable", "1"}, {"NFS_Domain", "lan"}});
	lay("/tmp/pack/krb5.keytab", "backed up");
	ASSERT_EQ(testkit::run_program({"tar", "-C", "/tmp/pack", "-czf", dir + "/nfsBackupInfo", "krb5.keytab"}).status, 0);
	// def_unix and write_size have no rows and come from the defaults. The Kerberos line is not
	// part of the backup; it is the live one, which the rewrite has to keep.
	const std::string conf = "read_size=\"16384\"\nwrite_size=\"8192\"\nv4=\"1\"\ndef_unix=\"1\"\nstatd_port=\"0\"\n"
				 "nlm_port=\"0\"\ncustom_port=\"0\"\nprincipal=\"\"\nkerberos=\"yes\"\n";
	sweep_renames(
		[] {
			// Kerberos must be on or the import would not touch the key table. The table is
			// removed each time because one installed by an earlier run would make the last step
			// look done.
			live_nfs(false, true);
			fs::remove(kKeytab);
		},
		[&] { return VEXOConfbkpNFSImport(ctx); },
		[&] {
			// Searching backwards from position 0 tests whether the file begins with this text, so
			// the sections after it do not matter here.
			return std::vector<bool>{enabled("nfsd"), testkit::read_file("/var/lib/vexoos/nfs") == conf,
						 testkit::read_file(kIdmapd).rfind("[General]\nDomain = lan\n", 0) == 0,
						 read_or_none(kKeytab) == "backed up"};
		},
		3); // the key table is only logged when it fails
}

} // namespace

} // namespace vexo::test::backup
