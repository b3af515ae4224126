// The import driver on tables of test rows and port readers: the order of the services, a
// failing service among good ones, the port check before anything is stopped, and the share
// step.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "import_int.hpp"
#include "legacy_writer.hpp"
#include "restore_fixture.hpp"
#include "vexobackup/confbkp_import.h"
#include "vexoos/share.h"

namespace vexo::test::backup {

namespace {

using vexo::confbkp::ConfbkpService;

// The rows are free functions with no state of their own, so they leave their trace in this one
// global. SetUp empties it; a test that imports more than once either clears it between runs or
// expects all runs in one list.
std::vector<std::string> g_ran; // the rows and readers that ran, in order

int row_ok(VEXO_CONFBKP *)
{
	g_ran.push_back("ok");
	return 0;
}
int row_fails(VEXO_CONFBKP *)
{
	g_ran.push_back("fails");
	return -1;
}
// Puts the flag and the names into the trace: {"music", "docs"} gives "share all=0 music,docs",
// and a full import with no names gives "share all=1 " with the space left at the end.
int share_ok(VEXO_CONFBKP *, int all, const VLIBSZLIST *list)
{
	g_ran.push_back("share all=" + std::to_string(all) + " " + joined(list));
	return 0;
}
int share_fails(VEXO_CONFBKP *, int, const VLIBSZLIST *)
{
	g_ran.push_back("share fails");
	return -1;
}

int g_ftpPort = 2121;
int ftp_port(VEXO_CONFBKP *, CONFBKP_PORT **list)
{
	g_ran.push_back("ftp port");
	return ConfbkpPortSet(list, g_ftpPort, "ftp");
}
// Fails without touching the list. In the conflict test it runs after ftp_port, which shows that a
// failing reader does not hide a conflict found through another reader's port.
int webdav_port_fails(VEXO_CONFBKP *, CONFBKP_PORT **)
{
	g_ran.push_back("webdav port");
	return -1;
}

// Test services at their places in the import order (user 1, group 2, share 6, cifs 8, afp 10,
// ftp 11, netbkp 12, webdav 13); the list is in another order.
const ConfbkpService kAfp{.key = "afp", .text = "t:afp", .importFn = row_fails, .logEvent = 0x12100014, .importRank = 10};
const ConfbkpService kFtp{.key = "ftp",
			  .text = "t:ftp",
			  .importFn = row_ok,
			  .logEvent = 0x12100012,
			  .importRank = 11,
			  .portRank = 1,
			  .portReader = ftp_port,
			  .portReaderName = "VEXOConfbkpFTPPortGet"};
// Without an import function or an import rank, this row can enter the trace through its port
// reader alone.
const ConfbkpService kWebDav{.key = "webdav",
			     .text = "t:webdav",
			     .portRank = 2,
			     .portReader = webdav_port_fails,
			     .portReaderName = "VEXOConfbkpWebDAVPortGet"};
const ConfbkpService kUser{.key = "user", .text = "t:user", .importFn = row_fails, .logEvent = 0x12100012, .importRank = 1};
const ConfbkpService kGroup{.key = "group", .text = "t:group", .importFn = row_ok, .logEvent = 0x12100014, .importRank = 2};
const ConfbkpService kNetBkp{.key = "netbkp",
			     .text = "t:netbkp",
			     .importFn = row_ok,
			     .logEvent = 0x12100012,
			     .importRank = 12,
			     .support = {"netbkp", nullptr}};
const ConfbkpService kCifs{.key = "cifs", .text = "t:cifs", .importFn = row_ok, .logEvent = 0x12100012, .importRank = 8};
const ConfbkpService kShare{.key = "share", .text = "t:share", .logEvent = 0x1210000c, .importRank = 6, .shareImport = share_ok};
const ConfbkpService kShareFails{
	.key = "share", .text = "t:share", .logEvent = 0x1210000c, .importRank = 6, .shareImport = share_fails};

// A driver that walked this table as it stands would run afp before user and cifs before share;
// the import ranks must decide instead.
const ConfbkpService *const kServices[] = {&kAfp, &kFtp, &kWebDav, &kUser, &kGroup, &kNetBkp, &kCifs, &kShare};

class ImportDriver : public RestoreTask {
protected:
	const std::string id = "confbkp_restore_drv";
	void SetUp() override
	{
		RestoreTask::SetUp();
		// Both globals outlive a test in the same process, so without this reset a result would
		// depend on which tests ran before.
		g_ran.clear();
		g_ftpPort = 2121;
		fs::create_directories("/tmp/bkp/ConfigBkp");
		ASSERT_EQ(DbCreate("/tmp/bkp/ConfigBkp/_Vexo_ConfBkp.db"), 0);
	}
	// Runs the driver once on the given table. The status is initialised under the same id first
	// with the number of selected names, so {"ftp", "pure"} counts 2 although "pure" matches no
	// row. Both lists stay the caller's and are freed here after the call.
	int import(std::initializer_list<const char *> selection, std::initializer_list<const char *> shares = {},
		   vexo::confbkp::Services services = kServices)
	{
		VLIBSZLIST *s = list_of(selection), *sh = list_of(shares);
		VEXO::Backup::RestoreStatus(id.c_str()).init(static_cast<int>(selection.size()));
		const int rc = vexo::confbkp::import_v3_with(services, "/tmp/bkp/ConfigBkp", s, sh, 0, "admin", 0, id.c_str());
		VLIBCSzListFree(s);
		VLIBCSzListFree(sh);
		return rc;
	}
	std::string failed_ids()
	{
		std::string out;
		for (const Json::Value &f : task(id).getProperty("failed_services"))
			out += f["id"].asString() + " ";
		return out;
	}
};

TEST_F(ImportDriver, AFailingServiceDoesNotStopTheOnesAfterIt)
{
	// user and afp fail at ranks 1 and 10, so group and ftp both come after a failure and must
	// still run. "pure" has no row: it neither runs nor counts as failed.
	EXPECT_EQ(import({"ftp", "afp", "group", "user", "pure"}), -1);
	// The fixed order, whatever the selection's: user, group, afp, ftp (its port read first).
	EXPECT_EQ(g_ran, (std::vector<std::string>{"ftp port", "fails", "ok", "fails", "ok"}));
	EXPECT_EQ(failed_ids(), "user afp ");
	KYR::Task t = task(id);
	EXPECT_EQ(t.getIntProperty("err_code", 0), 4);
	EXPECT_TRUE(t.getBoolProperty("detail_in_log", false));
	EXPECT_EQ(stop_start().back(), "VLIBNetService\t0x7C7ED7FD\t2");
	const auto texts = event_texts(2);
	EXPECT_EQ(std::count(texts.begin(), texts.end(), "user restore failed"), 1);
	// The text goes by the row's logEvent, not by its key: kAfp carries 0x12100014 as kGroup does,
	// so the failure of afp reads this way while group itself succeeded.
	EXPECT_EQ(std::count(texts.begin(), texts.end(), "group restore failed"), 1);
	EXPECT_EQ(std::count(texts.begin(), texts.end(), "restored"), 0);
}

// The web service's port key holds the port the backed-up FTP service would open.
TEST_F(ImportDriver, APortConflictEndsTheImportBeforeAnythingIsStopped)
{
	Appliance a;
	a.info = "httpport=\"8080\"\n";
	a.lay();
	// SetUp has put 2121 here; 8080 now equals the httpport laid above. cifs needs no port, so its
	// "ok" would show up in the trace if the driver went on after the conflict.
	g_ftpPort = 8080;
	EXPECT_EQ(import({"ftp", "webdav", "cifs", "pure"}), -1);
	EXPECT_EQ(g_ran, (std::vector<std::string>{"ftp port", "webdav port"}));
	KYR::Task t = task(id);
	EXPECT_EQ(t.getIntProperty("err_code", 0), 3);
	EXPECT_TRUE(t.getBoolProperty("detail_in_log", false));
	// The restore is refused while still initializing and before a stop call, so there is nothing
	// to start again.
	EXPECT_EQ(t.getStringProperty("status", ""), "initializing");
	EXPECT_EQ(stop_start(), std::vector<std::string>{});
	const auto texts = event_texts(1);
	EXPECT_NE(std::find(texts.begin(), texts.end(), "ports 8080 taken"), texts.end());
}

TEST_F(ImportDriver, PortsAreReadOnlyForSelectedServices)
{
	EXPECT_EQ(import({"cifs", "pure"}), 0);
	EXPECT_EQ(g_ran, std::vector<std::string>{"ok"});
	EXPECT_EQ(stop_start().size(), 5u);
	const auto texts = event_texts(1);
	EXPECT_NE(std::find(texts.begin(), texts.end(), "restored"), texts.end());
	// A free port: the service is imported.
	g_ran.clear();
	EXPECT_EQ(import({"ftp", "pure"}), 0);
	EXPECT_EQ(g_ran, (std::vector<std::string>{"ftp port", "ok"}));
}

TEST_F(ImportDriver, NetworkBackupOnlyWhereThePlatformHasIt)
{
	// A selected service that the platform lacks is passed over and not failed: the result is 0
	// with an empty trace. The same call runs the row once the defaults say "yes".
	EXPECT_EQ(import({"netbkp", "pure"}), 0);
	EXPECT_EQ(g_ran, std::vector<std::string>{});
	Appliance a;
	a.defaults = "netbkp=\"yes\"\n";
	a.lay();
	EXPECT_EQ(import({"netbkp", "pure"}), 0);
	EXPECT_EQ(g_ran, std::vector<std::string>{"ok"});
}

// The shared folders: all of the backup's when "share" is selected, else those listed; their
// failing import is recorded under their key.
TEST_F(ImportDriver, TheShareStepRunsForTheSelectionOrTheList)
{
	EXPECT_EQ(import({"cifs", "pure"}, {"music", "docs"}), 0);
	EXPECT_EQ(import({"share", "pure"}), 0);
	EXPECT_EQ(import({"cifs", "pure"}), 0);
	// Three runs in one list: names without "share" give all=0 and then cifs; "share" gives all=1
	// and no names; neither gives cifs alone. The share step at rank 6 comes before cifs at rank
	// 8.
	EXPECT_EQ(g_ran, (std::vector<std::string>{"share all=0 music,docs", "ok", "share all=1 ", "ok"}));
	g_ran.clear();
	const ConfbkpService *const failing[] = {&kCifs, &kShareFails};
	EXPECT_EQ(import({"share", "cifs", "pure"}, {}, failing), -1);
	EXPECT_EQ(g_ran, (std::vector<std::string>{"share fails", "ok"}));
	EXPECT_EQ(failed_ids(), "share ");
}

TEST_F(ImportDriver, AnUnknownOperatorOrFolderStopsNothing)
{
	VLIBSZLIST *s = list_of({"cifs", "pure"});
	EXPECT_EQ(vexo::confbkp::import_v3_with(kServices, "/tmp/bkp/ConfigBkp", s, nullptr, 0, "nobody", 0, id.c_str()), -1);
	EXPECT_EQ(vexo::confbkp::import_v3_with(kServices, "/tmp/none", s, nullptr, 0, "admin", 0, id.c_str()), -1);
	EXPECT_EQ(vexo::confbkp::import_v3_with(kServices, "/tmp/bkp/ConfigBkp", s, nullptr, 0, "admin", 0, nullptr), -1);
	VLIBCSzListFree(s);
	EXPECT_EQ(g_ran, std::vector<std::string>{});
	EXPECT_EQ(stop_start(), std::vector<std::string>{});
	// The last call had no id to write under, so this code was left by one of the two before it.
	EXPECT_EQ(task(id).getIntProperty("err_code", 0), 1);
}


// The legacy driver on raw files of the first backup version.
class LegacyDriver : public RestoreTask {
protected:
	const std::string id = "confbkp_restore_v1";
	const std::string dir = "/tmp/legacy";
	// Writes the raw file anew on each call, so one test can import several files in turn; the
	// accounts of an earlier call stay in place for the next.
	int import(const std::string &raw, bool users = true, bool fast = false, bool allShares = false)
	{
		fs::create_directories(dir);
		testkit::write_file(dir + "/configbackup.qcf", raw);
		VEXO::Backup::RestoreStatus(id.c_str()).init(1);
		return VEXO::Backup::VEXOConfBkpImportV1V2(dir.c_str(), users, nullptr, allShares, 1, "admin", fast,
							   id.c_str());
	}
	// The newline and the colon fence the name, so "bob" does not match "bobby". The first line of
	// the file has no newline before it and is not matched.
	static bool has_account(const std::string &name)
	{
		return testkit::read_file("/etc/passwd").find("\n" + name + ":") != std::string::npos;
	}
};

TEST_F(LegacyDriver, RecordsRestoreInOrderAndAnUnknownCommandEndsTheWalk)
{
	const std::string users = raw::users(7, {{.name = "bob"}});
	const std::string carol = raw::users(7, {{.name = "carol"}});
	// The walk does not know 0x400. It sits between two good records: bob, before it, stays
	// restored, and carol, after it, is not reached.
	EXPECT_EQ(import(raw::head() + users + raw::record(0x400, 1, raw::items({1})) + carol), -1);
	EXPECT_TRUE(has_account("bob"));
	EXPECT_FALSE(has_account("carol"));
	EXPECT_EQ(task(id).getIntProperty("err_code", 0), 2);
	EXPECT_EQ(stop_start().size(), 4u) << journal(); // stopped and started again

	// Without the accounts chosen their records are passed over.
	EXPECT_EQ(import(raw::head() + carol, false, true), 0);
	EXPECT_FALSE(has_account("carol"));
	EXPECT_EQ(import(raw::head() + carol + raw::groups({{"staff", 900, "", {"carol"}}}), true, true), 0);
	EXPECT_NE(testkit::read_file("/etc/group").find("staff:x:"), std::string::npos);
}

// The stored rules of the account (its uid from the account file), "app allow deny" a line.
std::string rules_of_user(const std::string &name)
{
	const std::string line = line_of("/etc/passwd", name);
	if (line.empty())
		return "(no account)";
	// For "bob:x:1040:100:" this is 3 + 3 = 6, and the uid runs to the next colon. The tab that
	// closes the prefix keeps uid 104 from matching the rules of 1040.
	const std::size_t at = name.size() + 3; // after "name:x:"
	const std::string prefix = "0\t" + line.substr(at, line.find(':', at) - at) + "\t";
	std::vector<std::string> out;
	for (const std::string &rule : testkit::read_lines("/var/lib/vexoos/app_privilege"))
		if (rule.rfind(prefix, 0) == 0)
			out.push_back(rule.substr(prefix.size()));
	std::sort(out.begin(), out.end());
	std::string text;
	for (const std::string &r : out)
		text += r + "\n";
	return text;
}

TEST_F(LegacyDriver, SharesAndThenTheAccountsPrivilegesFollowTheRecords)
{
	Appliance a;
	a.defaults = "maxshares=\"50\"\n";
	a.files["/var/lib/vexoos/user_privilege_default"] = "VEXO.Audio\nVEXO.Download\n";
	a.lay();
	mount_volume("/volume1");
	// The first 1 is the number of shares that follow. Then come name, path, comment, the rw, ro
	// and deny lists and four numbers, the last two being the FTP privilege and the share status.
	const std::string share = raw::record(
		0x20, 8,
		raw::items({1, std::string("music"), std::string("/volume1/music"), std::string("songs"), std::string("bob"),
			    std::string(""), std::string(""), 1, 1, 1, 0}));
	// Word 2 is the media library alone.
	ASSERT_EQ(import(raw::head() + raw::users(7, {{.name = "bob", .priv = 2}}) + share, true, true, true), 0);
	VEXOSHARE *s = nullptr;
	ASSERT_EQ(VEXOShareGet("music", &s), 0);
	EXPECT_EQ(std::string(s->path) + " rw=" + s->rwList + " [" + s->comment + "]", "/volume1/music rw=bob [songs]");
	VEXOShareFree(s);
	// VEXO.Lumarium has the address in its allow field, the two apps of the defaults file have it
	// in their deny field: what the old word does not grant is denied and not just left out.
	EXPECT_EQ(rules_of_user("bob"), "VEXO.Audio\t\t0.0.0.0\nVEXO.Download\t\t0.0.0.0\nVEXO.Lumarium\t0.0.0.0\t\n");
	EXPECT_FALSE(task(id).hasProperty("failed_services"));

	// Privileges that cannot be converted fail the restore after the records are in.
	fs::remove("/var/lib/vexoos/journal");
	fail_call("VLIBUserPrivilegeConvertOld", 1);
	EXPECT_EQ(import(raw::head() + raw::users(7, {{.name = "carol", .priv = 2}}), true, true), -1);
	// The conversion comes after the records, so its failure leaves carol's account in place.
	EXPECT_NE(line_of("/etc/passwd", "carol"), "");
	const Json::Value failed = task(id).getProperty("failed_services");
	ASSERT_EQ(failed.size(), 1u) << failed.toStyledString();
	EXPECT_NE(failed.toStyledString().find("app_privilege"), std::string::npos) << failed.toStyledString();
}

TEST_F(LegacyDriver, AnUnreadableFileStopsNothing)
{
	// The second file is given with its length, 5, because a plain C string would end at the first
	// zero byte, after three.
	for (const std::string &raw : {raw::head(2), std::string("\x1f\x8b\x08\x00\x00", 5), std::string()}) {
		EXPECT_EQ(import(raw), -1);
		EXPECT_EQ(task(id).getIntProperty("err_code", 0), 2);
	}
	EXPECT_EQ(stop_start(), std::vector<std::string>{});
	fs::remove(dir + "/configbackup.qcf");
	EXPECT_EQ(VEXO::Backup::VEXOConfBkpImportV1V2(dir.c_str(), true, nullptr, false, 1, "admin", false, id.c_str()), -1);
	EXPECT_EQ(stop_start(), std::vector<std::string>{});
}

} // namespace

} // namespace vexo::test::backup
