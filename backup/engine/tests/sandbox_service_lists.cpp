// The password rules of a configuration backup against a root's rule file, and the summary
// lines that the option tree shows for the home service, the password rules and the file
// services.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "confbkp_fixture.hpp"
#include "testkit/inside.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/tempdir.hpp"
#include "vexobackup/confbkp_coreservice.h"
#include "vexobackup/restore_option.hpp"

namespace vexo::test::backup {

namespace {

namespace fs = std::filesystem;

using Rows = std::vector<std::pair<std::string, std::string>>;
using VEXO::Backup::ServiceNode;

// Creates the parent directories first, so a test can put a file into a tree that does not exist
// yet; directories already there are no error.
void lay(const std::string &path, const std::string &text)
{
	fs::create_directories(fs::path(path).parent_path());
	testkit::write_file(path, text);
}

// SetUp makes the directory of this file but not the file itself. Its presence, not
// strong_password_enable, decides whether the export reports the rules as applied.
const char kRules[] = "/usr/vexo/etc/strongpassword.conf";

// Gives each test an open backup database and a root whose feature files are empty. A test either
// fills the system files and runs an export or import, or fills the table through backup() and
// reads a summary through lines().
class Settings : public BackupFolder {
protected:
	testkit::SyslogCapture log{"/dev/log"};
	// Replaced whenever rows() reopens the database, so a copy of this pointer must not be kept
	// across that call.
	VEXO_CONFBKP *ctx = nullptr;

	void SetUp() override
	{
		BackupFolder::SetUp();
		fs::create_directories("/var/lib/vexoos");
		fs::create_directories("/usr/vexo/etc");
		// Both files start empty, so no optional feature is announced. Tests overwrite them to
		// switch on domain, LDAP or snapshot support.
		lay("/etc.defaults/vexoinfo.conf", "");
		lay("/etc/vexoinfo.conf", "");
		ctx = open();
		ASSERT_NE(ctx, nullptr);
	}
	void TearDown() override { close(ctx); }

	// Makes the given pairs the whole content of the configuration table, so a key left out here
	// is a key missing from the backup. The %q format doubles single quotes, which keeps a value
	// from ending its SQL literal early.
	void backup(const Rows &rows, const char *table = "confbkp_config_tb")
	{
		sqlite3_exec(ctx->pDb, "delete from confbkp_config_tb", nullptr, nullptr, nullptr);
		for (const auto &[k, v] : rows) {
			char *sql = sqlite3_mprintf("insert into %q values('%q','%q')", table, k.c_str(), v.c_str());
			ASSERT_EQ(SQLCmdExec(ctx, sql, nullptr), 0);
			sqlite3_free(sql);
		}
	}
	// Returns the table as "key|value" lines and leaves it empty for the next export. The database
	// is closed while it is read through its path, then opened again. A second call without an
	// export in between therefore returns an empty string.
	std::string rows()
	{
		close(ctx);
		const std::string out = sqlite3_tool(db, "select * from confbkp_config_tb");
		ctx = open();
		sqlite3_exec(ctx->pDb, "delete from confbkp_config_tb", nullptr, nullptr, nullptr);
		return out;
	}
	// A list function's lines, one "label=value" each.
	std::string lines(VEXO::Backup::ServiceListFunc list, int want = 0)
	{
		Json::Value out(Json::arrayValue);
		ServiceNode node(&out);
		// A non-fatal check, because the fatal gtest assertions cannot be used in a function that
		// returns a value. The failure tests pass -1 as the wanted result.
		EXPECT_EQ(list(ctx, node), want);
		std::string text;
		for (const Json::Value &info : out) {
			// An entry holds its value under one of two names. Both are folded into the same text
			// form, and integers are written in decimal, so expectations need not tell them apart.
			const Json::Value &v = info.isMember("value") ? info["value"] : info["value_multi"];
			text += info["text"].asString() + "=" + (v.isInt() ? std::to_string(v.asInt()) : v.asString()) + "\n";
		}
		return text;
	}
};

// ---- password rules ----

const char kSixKeys[] = "min_length=\"10\"\nmin_length_enable=\"yes\"\nincluded_numeric_char=\"no\"\nmixed_case=\"yes\"\n"
			"included_special_char=\"yes\"\nexclude_username=\"no\"\n";

TEST_F(Settings, PasswordRulesExportedWithAndWithoutTheRuleFile)
{
	lay("/etc/vexoinfo.conf", "forget_password_enable=\"yes\"\nstrong_password_enable=\"yes\"\n");
	// No rule file exists yet: every rule is exported as 0 and the minimum length as 6, although
	// strong_password_enable is "yes". Only the forgotten-password switch comes from
	// vexoinfo.conf, as 1.
	ASSERT_EQ(VEXOConfbkpPasswdStrengthExport(ctx), 0);
	EXPECT_EQ(rows(), "Passwdstrength_isApplyPasswdRule|0\nPasswdstrength_isExcludeUsername|0\n"
			  "Passwdstrength_isMixedCase|0\nPasswdstrength_isIncludeNumericChar|0\n"
			  "Passwdstrength_isIncludeSpecialChar|0\nPasswdstrength_isEnableMinLength|0\n"
			  "Passwdstrength_minLength|6\nPasswdstrength_isForgetPassword|1\n");

	// With the file in place "yes" becomes 1, "no" becomes 0 and min_length is taken over as 10.
	lay(kRules, kSixKeys);
	ASSERT_EQ(VEXOConfbkpPasswdStrengthExport(ctx), 0);
	EXPECT_EQ(rows(), "Passwdstrength_isApplyPasswdRule|1\nPasswdstrength_isExcludeUsername|0\n"
			  "Passwdstrength_isMixedCase|1\nPasswdstrength_isIncludeNumericChar|0\n"
			  "Passwdstrength_isIncludeSpecialChar|1\nPasswdstrength_isEnableMinLength|1\n"
			  "Passwdstrength_minLength|10\nPasswdstrength_isForgetPassword|1\n");

	const std::string six = kSixKeys;
	// The export wants exactly six keys. Cutting before "exclude" leaves five and the extra line
	// makes seven; both must fail without leaving a single row, not even the forgotten-password
	// one.
	for (const std::string &file : {six.substr(0, six.rfind("exclude")), six + "extra=\"1\"\n"}) {
		lay(kRules, file);
		EXPECT_EQ(VEXOConfbkpPasswdStrengthExport(ctx), -1);
		EXPECT_EQ(rows(), "");
	}
	EXPECT_EQ(testkit::count_logged(log.messages(), "passwdstrength.cpp:N Fail to Enum Key"), 2);
}

TEST_F(Settings, PasswordRulesComeBackOntoAChangedSystem)
{
	lay("/etc/vexoinfo.conf", "forget_password_enable=\"yes\"\nstrong_password_enable=\"yes\"\n");
	lay(kRules, kSixKeys);
	ASSERT_EQ(VEXOConfbkpPasswdStrengthExport(ctx), 0);
	// Reopening makes the import work from what the export stored in the database, not from state
	// kept in the old handle.
	close(ctx);
	ctx = open();
	// Both switches are turned round and the rule file is removed, so the old values can only come
	// back through the import. The comparison below is of the full text, key order included.
	lay("/etc/vexoinfo.conf", "forget_password_enable=\"no\"\nstrong_password_enable=\"no\"\n");
	fs::remove(kRules);
	ASSERT_EQ(VEXOConfbkpPasswdStrengthImport(ctx), 0);
	EXPECT_EQ(testkit::read_file(kRules), kSixKeys);
	EXPECT_EQ(testkit::read_file("/etc/vexoinfo.conf"), "forget_password_enable=\"yes\"\nstrong_password_enable=\"yes\"\n");

	// the second call of the rule writer fails
	lay("/var/lib/vexoos/faults", "VLIBUserPasswordRuleSet 2 0x0B00\n");
	// One rule that cannot be written fails the whole import, even though the call before it
	// succeeded.
	EXPECT_EQ(VEXOConfbkpPasswdStrengthImport(ctx), -1);
	EXPECT_EQ(testkit::count_logged(log.messages(), "passwdstrength.cpp:N Fail to set Passwd Rule"), 1);
}

// ---- summaries ----

TEST_F(Settings, FileServiceSummaries)
{
	// The summary has an order of its own: the umask row is laid last here but shown before
	// Bonjour.
	backup({{"AFP_isEnableAFP", "1"}, {"AFP_TimeMachineShare", "tm"}, {"AFP_isEnableBonjour", "0"},
		{"AFP_isEnableUmask", "1"}});
	EXPECT_EQ(lines(VEXO::Backup::VEXOConfbkpAFPList),
		  "network:apple_enable=common:enabled\nnetwork:network_time_machine=tm\n"
		  "common:apply_default_umask=common:enabled\nnetwork:bonjourPrinter_enable=common:disabled\n");
	// A missing enable row reads as disabled, while the missing Time Machine share and umask give
	// no line. Bonjour is still listed with the service off.
	backup({{"AFP_isEnableBonjour", "1"}});
	EXPECT_EQ(lines(VEXO::Backup::VEXOConfbkpAFPList),
		  "network:apple_enable=common:disabled\nnetwork:bonjourPrinter_enable=common:enabled\n");

	const Rows cifs = {{"CIFS_Enable_Win_File_Service", "1"}, {"CIFS_WinsServer", "10.0.0.1"}, {"CIFS_SMB2", "1"},
			   {"CIFS_Optimize_DB", "1"}, {"CIFS_Vetofiles", "/x/"}, {"CIFS_Level", "1"},
			   {"CIFS_Disable_Shadow_Copy", "1"}, {"CIFS_UnixMask", "1"}};
	// The lines that neither the protocol nor snapshot support changes, shared by both
	// expectations below. Several switches have no row in the backup and show as disabled.
	const std::string tail = "network:cifs_oplock=common:enabled\nnetwork:network_lmb_enable=common:disabled\n"
				 "service:service_smb_transfer_log=common:disabled\nnetwork:smb_enable_dirsort=common:disabled\n"
				 "network:smb_enable_vetofile=common:disabled\nnetwork:smb_vetofile_list=/x/\n"
				 "network:smb_enable_symlink=common:disabled\nnetwork:smb_enable_widelink=common:disabled\n"
				 "network:smb_enable_msdfs=common:disabled\nnetwork:smb_reset_on_zero_vc=common:disabled\n"
				 "network:smb_enhance_log=common:enabled\ncommon:apply_default_umask=common:enabled\n";
	// The backup holds CIFS_Disable_Shadow_Copy, but no shadow copy line appears while the system
	// announces no snapshot support.
	backup(cifs);
	EXPECT_EQ(lines(VEXO::Backup::VEXOConfbkpCIFSList),
		  "network:samba_enable=common:enabled\nnetwork:netif_wins=10.0.0.1\nnetwork:cifs_smb2_enable=common:enabled\n"
		  "network:cifs_large_mtu_enable=common:enabled\n" +
			  tail);
	// Two things change together: snapshots are supported and the maximum protocol is SMB3. The
	// shadow copy line appears, and large MTU turns to disabled while SMB2 stays enabled.
	lay("/etc.defaults/vexoinfo.conf", "support_share_snapshot=\"yes\"\n");
	Rows smb3 = cifs;
	smb3.push_back({"CIFS_Max_Protocol", "SMB3"});
	backup(smb3);
	EXPECT_EQ(lines(VEXO::Backup::VEXOConfbkpCIFSList),
		  "network:samba_enable=common:enabled\nnetwork:netif_wins=10.0.0.1\nnetwork:cifs_smb2_enable=common:enabled\n"
		  "network:cifs_large_mtu_enable=common:disabled\nnetwork:smb_disable_shadow_copy=common:enabled\n" +
			  tail);
	// With the service off the summary stops after its first line, whatever other rows exist.
	backup({{"CIFS_Enable_Win_File_Service", "0"}, {"CIFS_Optimize_DB", "1"}});
	EXPECT_EQ(lines(VEXO::Backup::VEXOConfbkpCIFSList), "network:samba_enable=common:disabled\n");

	const std::string nfsHead = "nfs:nfs_enable=common:enabled\nnfs:nfs_enable_version_4=common:enabled\n"
				    "nfs:nfs_v4_domain=lan\ncommon:apply_default_umask=common:enabled\n"
				    "nfs:nfs_custom_port=common:disabled\nnfs:nfs_statd_port=4001\nnfs:nfs_nlm_port=0\n";
	// The read size 32768 is shown as 32KB and the missing write size as 8KB. The principal is in
	// the backup but gets no line until Kerberos is switched on below.
	backup({{"NFS_isEnableNFS", "1"}, {"NFS_V4Enable", "1"}, {"NFS_Domain", "lan"}, {"NFS_StatdPort", "4001"},
		{"NFS_ReadSize", "32768"}, {"NFS_Principal", "nfs/box@R"}});
	EXPECT_EQ(lines(VEXO::Backup::VEXOConfbkpNFSList),
		  nfsHead + "nfs:nfs_prefer_read_size=32KB\nnfs:nfs_prefer_write_size=8KB\n");
	lay("/var/lib/vexoos/nfs", "kerberos=\"yes\"\n");
	backup({{"NFS_isEnableNFS", "1"}, {"NFS_V4Enable", "1"}, {"NFS_Domain", "lan"}, {"NFS_StatdPort", "4001"},
		{"NFS_ReadSize", "32768"}, {"NFS_WriteSize", "1024"}, {"NFS_Principal", "nfs/box@R"}});
	EXPECT_EQ(lines(VEXO::Backup::VEXOConfbkpNFSList),
		  nfsHead + "nfs:nfs_prefer_read_size=32768\nnfs:nfs_prefer_write_size=1024\n"
			    "nfs:nfs_krb5_principal=nfs/box@R\n");

	// Values of 40 and 600 characters make the queries fail. The lists pass that on as -1 and add
	// nothing, not even the enable line.
	backup({{"AFP_TimeMachineShare", ""}, {"CIFS_Max_Protocol", std::string(40, 'S')}, {"NFS_Principal", std::string(600, 'p')}});
	EXPECT_EQ(lines(VEXO::Backup::VEXOConfbkpCIFSList, -1), "");
	EXPECT_EQ(lines(VEXO::Backup::VEXOConfbkpNFSList, -1), "");
	EXPECT_EQ(testkit::count_logged(log.messages(), "cifs_list.cpp:N VEXOConfbkpCIFSQuery() failed"), 1);
	EXPECT_EQ(testkit::count_logged(log.messages(), "nfs_list.cpp:N VEXOConfbkpNFSQuery() failed"), 1);
}

TEST_F(Settings, HomeServiceAndPasswordSummaries)
{
	const Rows home = {{"Homeservice_isEnableHomeService", "1"}, {"Homeservice_volumeID", "2"},
			   {"Homeservice_isIncludeLDAPUser", "1"}, {"Homeservice_isIncludeDomainUser", "0"},
			   {"Homeservice_isEnableRecycleBin", "1"}, {"Homeservice_volumePath", "/volume2/homes"}};
	// The LDAP and domain rows are in the backup but stay out of the summary, since the system
	// announces neither feature.
	backup(home);
	EXPECT_EQ(lines(VEXO::Backup::VEXOConfbkpHomeServiceList),
		  "user:user_home_enable=common:enabled\nuser:user_volume=2\nshare:share_enable_recycle_bin=common:enabled\n");
	// The backup stays the same and only the system's features change, which is enough to bring in
	// the domain and LDAP lines.
	lay("/etc.defaults/vexoinfo.conf", "supportdomain=\"yes\"\nsupportldap=\"yes\"\n");
	EXPECT_EQ(lines(VEXO::Backup::VEXOConfbkpHomeServiceList),
		  "user:user_home_enable=common:enabled\nuser:user_volume=2\ndomain:domain_user_home_enable=common:disabled\n"
		  "ldap:ldap_user_home_enable=common:enabled\nshare:share_enable_recycle_bin=common:enabled\n");

	// When the rules are not applied, one "disabled" line stands for all of them, so the mixed
	// case row is not shown.
	backup({{"Passwdstrength_isForgetPassword", "1"}, {"Passwdstrength_isMixedCase", "1"}});
	EXPECT_EQ(lines(VEXO::Backup::VEXOConfbkpPasswdStrengthList),
		  "passwd:forget_pass_enable=common:enabled\npasswd:passwd_strength_enforce=common:disabled\n");
	const std::string rules = "passwd:forget_pass_enable=common:disabled\npasswd:exclude_username=common:enabled\n"
				  "passwd:mixed_case=common:disabled\npasswd:included_numeric_char=common:enabled\n"
				  "passwd:included_special_char=common:disabled\n";
	// A length of 9 without its enable row shows as disabled. Once enabled, below, the number
	// itself takes the place of "enabled".
	backup({{"Passwdstrength_isApplyPasswdRule", "1"}, {"Passwdstrength_isExcludeUsername", "1"},
		{"Passwdstrength_isIncludeNumericChar", "1"}, {"Passwdstrength_minLength", "9"}});
	EXPECT_EQ(lines(VEXO::Backup::VEXOConfbkpPasswdStrengthList), rules + "passwd:min_length_enable=common:disabled\n");
	backup({{"Passwdstrength_isApplyPasswdRule", "1"}, {"Passwdstrength_isExcludeUsername", "1"},
		{"Passwdstrength_isIncludeNumericChar", "1"}, {"Passwdstrength_minLength", "9"},
		{"Passwdstrength_isEnableMinLength", "1"}});
	EXPECT_EQ(lines(VEXO::Backup::VEXOConfbkpPasswdStrengthList), rules + "passwd:min_length_enable=9\n");
}

TEST_F(Settings, TheTreeOfABackupCarriesTheSummaries)
{
	backup({{"AFP_isEnableAFP", "0"}, {"Passwdstrength_isForgetPassword", "1"}});
	Json::Value tree;
	VEXO::Backup::OptionTree(ctx, true).RestoreTreeGet(tree);
	// Counted from the end: the file services are the last node but one and the other services the
	// last, so nodes added in front do not disturb the test.
	const Json::Value &data = tree[tree.size() - 2]["children"];
	EXPECT_EQ(data[1]["id"].asString(), "afp");
	EXPECT_EQ(data[1]["children"][0]["text"].asString(), "network:apple_enable");
	const Json::Value &other = tree[tree.size() - 1]["children"];
	EXPECT_EQ(other[1]["id"].asString(), "passwdstrength");
	EXPECT_EQ(other[1]["children"][0]["value_multi"].asString(), "common:enabled");
	// The backup has no home service row and the system no domain or LDAP support, so the two
	// optional lines are absent and three remain.
	EXPECT_EQ(other[0]["children"].size(), 3u) << "home service off: on/off, volume, recycle bin";
}

} // namespace

} // namespace vexo::test::backup
