// The file-service and disk-warning migrations, each run from the real table inside an
// appliance root.
#include <gtest/gtest.h>

#include <json-c/json.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "migration_fixture.hpp"
#include "vexocore/cipher.h"

namespace vexo::test::updater {
namespace {

const std::string kInfo = "/etc/vexoinfo.conf";
using JsonPtr = std::unique_ptr<json_object, int (*)(json_object *)>;

TEST(StorageMigration, WarningThresholdsRotate)
{
	MigrationFixture fx;
	// The digits are all different, so each value can be followed to its new key.
	fx.lay({{kInfo, "usb_disk_warning_percent=\"5\"\nsdcard_warning_percent=\"6\"\n"
			"usb_partition_warning_percent=\"1\"\nsdcard_partition_warning_percent=\"2\"\n"
			"esata_partition_warning_percent=\"3\"\n"}});
	EXPECT_EQ(fx.run_rows({33}), 0);
	// The partition values move round in a ring: usb takes the sdcard's 2, sdcard takes the
	// esata's 3 and esata takes the usb's 1. Of the disk values, usb takes the sdcard's 6, its old
	// 5 goes to a new esata key, and sdcard becomes 0.01. The step must read the old values before
	// it writes over them.
	fx.expect_after({{kInfo, "usb_disk_warning_percent=\"6\"\nsdcard_warning_percent=\"0.01\"\n"
				 "usb_partition_warning_percent=\"2\"\nsdcard_partition_warning_percent=\"3\"\n"
				 "esata_partition_warning_percent=\"1\"\nesata_disk_warning_percent=\"5\"\n"}});
}

TEST(StorageMigration, AfpFilesMoveAndAFailedMoveStopsOnlyThisStep)
{
	MigrationFixture fx;
	fx.lay({{"/usr/vexo/etc/afp_signature.conf", "sig\n"}, {"/usr/vexo/etc/afp_voluuid.conf", "uuid\n"}});
	fx.touch_dir("/etc/netatalk");
	EXPECT_EQ(fx.run_rows({73}), 0);
	fx.expect_after({{"/etc/netatalk/afp_signature.conf", "sig\n"}, {"/etc/netatalk/afp_voluuid.conf", "uuid\n"}},
			{"/usr/vexo/etc/afp_signature.conf", "/usr/vexo/etc/afp_voluuid.conf"});

	// A folder in the way of the second file: the step fails, the later rows still run.
	MigrationFixture bad;
	// Laying a file below afp_voluuid.conf makes that name a folder, over which a plain file
	// cannot be renamed.
	bad.lay({{"/usr/vexo/etc/afp_voluuid.conf", "uuid\n"}, {"/etc/netatalk/afp_voluuid.conf/x", "in the way\n"},
		 {kInfo, "ftpsupportutf8=\"yes\"\nkeep=\"1\"\n"}});
	EXPECT_EQ(bad.run_rows({73, 74}), 1);
	// Only row 74's removal of ftpsupportutf8 shows. The uuid file is still at its old place, so
	// the failed move lost nothing.
	bad.expect_after({{kInfo, "keep=\"1\"\n"}});
	const auto log = bad.log();
	EXPECT_NE(std::find(log.begin(), log.end(), "migration.cpp:N failed to exec 4924"), log.end())
		<< ::testing::PrintToString(log);
}

TEST(StorageMigration, PrinterFilesMove)
{
	MigrationFixture fx;
	// keep.txt shares the folder but has another ending, and it is expected to stay behind.
	fx.lay({{"/usr/local/cups/ppd/a.ppd", "A\n"}, {"/usr/local/cups/ppd/b.ppd", "B\n"}, {"/usr/local/cups/ppd/keep.txt", "k\n"},
		{"/usr/local/cups/printers.conf", "<Printer p>\n"}});
	fx.touch_dir("/etc/cups");
	fx.touch_dir("/etc/cups/ppd");
	EXPECT_EQ(fx.run_rows({81}), 0);
	fx.expect_after({{"/etc/cups/ppd/a.ppd", "A\n"}, {"/etc/cups/ppd/b.ppd", "B\n"}, {"/etc/cups/printers.conf", "<Printer p>\n"}},
			{"/usr/local/cups/ppd/a.ppd", "/usr/local/cups/ppd/b.ppd", "/usr/local/cups/printers.conf"});

	// A printers.conf already in place stays; no ppd files is no failure.
	MigrationFixture kept;
	// With both files present neither changes: the new one is not overwritten and the old one is
	// not removed.
	kept.lay({{"/usr/local/cups/printers.conf", "old\n"}, {"/etc/cups/printers.conf", "new\n"}});
	kept.touch_dir("/usr/local/cups/ppd");
	EXPECT_EQ(kept.run_rows({81}), 0);
	kept.expect_after({});
}

TEST(StorageMigration, FamilyLunsLockedAndNfsv4OnceAndIdempotent)
{
	const std::string lun = "/usr/vexo/etc/iscsi_family_lun.conf";
	const std::string nfs = "/etc/nfs/vexo_nfs_conf";
	MigrationFixture fx;
	// Section a has no lock key and section b has it set to no; both must end with lock=yes.
	// nfsv4_enable is added only where it is missing, as the second fixture shows.
	fx.lay({{lun, "[a]\nname=a\n[b]\nname=b\nlock=no\n"}, {nfs, "nfs_enable=yes\n"}});
	EXPECT_EQ(fx.run_rows({36, 71}), 0);
	const std::vector<FileSpec> after = {{lun, "[a]\nname=a\nlock=yes\n[b]\nname=b\nlock=yes\n"},
					     {nfs, "nfs_enable=yes\nnfsv4_enable=yes\n"}};
	fx.expect_after(after);
	EXPECT_EQ(fx.run_rows({36, 71}), 0);
	// The same texts again: a step that merely appended its key would leave it there twice after
	// this run.
	fx.expect_after(after);

	// A chosen value stays, and without the files nothing appears.
	MigrationFixture off;
	off.lay({{nfs, "nfsv4_enable=no\n"}});
	off.touch_dir("/usr/vexo/etc");
	EXPECT_EQ(off.run_rows({36, 71}), 0);
	off.expect_after({});
}

TEST(StorageMigration, FtpChrootRulesFromTheUserTool)
{
	const std::string list = "/usr/vexo/etc/ftpchroot.conf", rules = "/usr/vexo/etc/ftpchrootrule.conf";
	// Answers by the second argument, so 'b o b' is found only if the name arrives as one
	// argument. The reply for alice also holds a group id of 100, and the step has to pick the
	// 1026 from the uid line.
	const char *const tool = R"(case "$2" in
alice) printf 'User Name   : [alice]\nUser uid    : [1026]\nPrimary gid : [100]\n' ;;
'b o b') printf 'User uid    : [1030]\n' ;;
*) echo "no such user: $2"; exit 1 ;;
esac)";
	// Comment lines, blank lines and unknown names give no rule, and the step still succeeds. The
	// name holding a shell substitution must reach the tool as plain text: if it were run, /tmp/x
	// would show up as an unexpected file. Existing rules win over the list, so alice gets no
	// entry there.
	const struct {
		const char *what, *list;
		std::string before, after;
	} cases[] = {
		{"known users, an unknown one and a name with spaces", "# chrooted\n\nalice\nghost\nb o b\n", "",
		 "user:1026:/home\nuser:1030:/home\n"},
		{"nobody known", "ghost\n$(touch /tmp/x)\n", "", ""},
		{"rules already there", "alice\n", "user:7:/home\n", "user:7:/home\n"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		MigrationFixture fx;
		fx.sb.fake("/usr/vexo/sbin/vexouser").script(tool);
		fx.lay({{list, c.list}});
		if (!c.before.empty())
			fx.lay({{rules, c.before}});
		fx.touch_dir("/tmp");
		EXPECT_EQ(fx.run_rows({83}), 0);
		// With no rule to write, no rules file may appear, not even an empty one. The old list is
		// removed in every case.
		if (c.after.empty())
			fx.expect_after({}, {list});
		else
			fx.expect_after({{rules, c.after}}, {list});
	}
	MigrationFixture none;
	none.touch_dir("/usr/vexo/etc");
	EXPECT_EQ(none.run_rows({83}), 0);
	none.expect_after({});
}

const std::string kPgData = "/volume1/@database/pgsql";

// A cluster of the given version behind the service link, the start script and pg_dumpall.
void PgCluster(MigrationFixture &fx, const std::string &version)
{
	// This file's text decides whether the step acts, so the tests choose the path through it with
	// the version alone.
	fx.lay({{kPgData + "/PG_VERSION", version}});
	fx.sb.symlink(kPgData, "/var/services/pgsql");
	fx.sb.symlink("/usr/bin/mawk", "/etc/alternatives/awk");
	fx.sb.symlink("/usr/bin/openssl", "/usr/vexo/bin/openssl");
	fx.sb.fake("/usr/vexo/etc.defaults/rc.d/S20pgsql.sh");
	// Writes its output to the fifth argument, the file named after -f. The sample has statements
	// that must be dropped, ones whose owner must change, and a SELECT that must survive as it is.
	fx.sb.fake("/usr/vexo/pgsql/bin/pg_dumpall")
		.script("printf 'CREATE ROLE admin;\\nALTER ROLE admin WITH SUPERUSER;\\n"
			"CREATE DATABASE d WITH OWNER = admin;\\nALTER TABLE t OWNER TO admin;\\n"
			"REVOKE ALL ON SCHEMA public FROM admin;\\nGRANT ALL ON SCHEMA public TO admin;\\n"
			"SELECT admin;\\n' > \"$5\"");
	fx.touch_dir("/tmp");
}

TEST(StorageMigration, DatabaseDumpForThePreviousVersion)
{
	MigrationFixture fx;
	PgCluster(fx, "8.3\n");
	EXPECT_EQ(fx.run_rows({56}), 0);
	// The two role statements for admin are emptied but keep their line ends, hence the two blank
	// lines at the top. In the ownership, REVOKE and GRANT lines admin becomes postgres, while the
	// SELECT keeps it: the change is bound to the statement and is not a blanket replacement.
	const std::string dump = "\n\nCREATE DATABASE d WITH OWNER = postgres;\nALTER TABLE t OWNER TO postgres;\n"
				 "REVOKE ALL ON SCHEMA public FROM postgres;\nGRANT ALL ON SCHEMA public TO postgres;\n"
				 "SELECT admin;\n";
	// The expected sum comes from the same file by way of md5sum. Its first 32 characters are the
	// hex digest, and the step stores just those and a line end, without the file name.
	const testkit::RunResult sum = fx.sb.run({"/usr/bin/md5sum", kPgData + "/pgsql-8.3.sql"});
	ASSERT_EQ(sum.status, 0);
	fx.expect_after({{kPgData + "/pgsql-8.3.sql", dump},
			 {kPgData + "/pg_upgrade_dump.log", ""},
			 {kPgData + "/pgsql-8.3.sql.md5", sum.out.substr(0, 32) + "\n"}});
	const auto calls = fx.sb.fake("/usr/vexo/pgsql/bin/pg_dumpall").calls();
	ASSERT_EQ(calls.size(), 1u);
	EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"/usr/vexo/pgsql/bin/pg_dumpall", "-U", "admin",
							  "--disable-triggers", "-f", kPgData + "/pgsql-8.3.sql"}));
	const auto rc = fx.sb.fake("/usr/vexo/etc.defaults/rc.d/S20pgsql.sh").calls();
	// The database is started for the dump and stopped again after it, so exactly two calls in
	// this order are expected.
	ASSERT_EQ(rc.size(), 2u);
	EXPECT_EQ(rc[0].argv.back(), "start");
	EXPECT_EQ(rc[1].argv.back(), "stop");

	// Another version: no call at all, and the script is gone either way.
	MigrationFixture other;
	PgCluster(other, "9.1\n");
	EXPECT_EQ(other.run_rows({56}), 0);
	other.expect_after({});
	EXPECT_TRUE(other.sb.fake("/usr/vexo/pgsql/bin/pg_dumpall").calls().empty());
	EXPECT_TRUE(other.sb.fake("/usr/vexo/etc.defaults/rc.d/S20pgsql.sh").calls().empty());
}

// Gives the stored form of a secret, so that the expected file can be spelled out. This relies on
// the cipher giving the same text for the same input each time.
std::string Ciphered(const std::string &plain)
{
	char out[64] = {};
	// An expectation and not an assertion, because googletest's fatal assertions can only be used
	// in functions returning void.
	EXPECT_NE(VLIBCryptSzEncrypt(plain.c_str(), out, sizeof out), nullptr);
	return out;
}

TEST(StorageMigration, ChapSecretsCipheredInPlace)
{
	const std::string conf = "/usr/vexo/etc/iscsi_target.conf";
	MigrationFixture fx;
	// The second section has a mutual password but no password, and it is expected to keep mut2 in
	// plain text: a section is converted only when it has the password key. The mode must also go
	// from 0644 to 0600.
	fx.lay({{conf, "[t1]\n\tpassword=secret1\n\tmutual_password=mut1\n[t2]\n\tname=t2\n\tmutual_password=mut2\n", 0644}});
	fx.touch_dir("/tmp");
	EXPECT_EQ(fx.run_rows({44}), 0);
	// The section is written again by the settings library, in its own key order.
	const std::string after = "[t1]\n\tmutual_password=" + Ciphered("mut1") + "\n\tpassword=" + Ciphered("secret1") +
				  "\n[t2]\n\tname=t2\n\tmutual_password=mut2\n";
	fx.expect_after({{conf, after, 0600}});
	// What is stored deciphers back.
	const std::string text = fx.sb.read(conf);
	// The leading tab keeps "password=" from matching inside "mutual_password=". The search stops
	// at the first match, which lies in t1, the converted section.
	for (auto [key, plainText] : {std::pair{"\tpassword=", "secret1"}, std::pair{"\tmutual_password=", "mut1"}}) {
		const size_t at = text.find(key) + std::strlen(key);
		char plain[64] = {};
		EXPECT_NE(VLIBCryptSzDecrypt(text.substr(at, text.find('\n', at) - at).c_str(), plain, sizeof plain), nullptr);
		EXPECT_STREQ(plain, plainText);
	}
}

TEST(StorageMigration, IndexFolderListKeepsEntriesAndAddsLinkedShares)
{
	const std::string list = "/usr/vexo/etc/index_folder.conf";
	MigrationFixture fx;
	// The entry at /music is renamed after its folder, and default turns false wherever it is
	// present. Unknown keys, the entry without a default and even the bare 7 have to survive.
	fx.lay({{list, R"([{"name":"old","path":"/music","default":true,"music":true,"photo":false,"video":false,"extra":1},)"
		       R"({"name":"mine","path":"/docs","default":true},{"name":"raw","path":"/video"},7])"}});
	// Only photo and video are linked, so these two are added at the end. The video share is added
	// although the entry raw already has the path /video.
	fx.sb.dir("/volume1/photo");
	fx.sb.dir("/volume1/video");
	fx.sb.symlink("/volume1/photo", "/var/services/photo");
	fx.sb.symlink("/volume1/video", "/var/services/video");
	EXPECT_EQ(fx.run_rows({63}), 0);
	const std::string text = fx.sb.read(list);
	JsonPtr got(json_tokener_parse(text.c_str()), json_object_put);
	JsonPtr want(json_tokener_parse(
			     R"([{"name":"music","path":"/music","default":false,"music":true,"photo":false,"video":false,"extra":1},)"
			     R"({"name":"mine","path":"/docs","default":false},{"name":"raw","path":"/video"},7,)"
			     R"({"name":"photo","path":"/photo","default":false,"music":false,"photo":true,"video":false},)"
			     R"({"name":"video","path":"/video","default":false,"music":false,"photo":false,"video":true}])"),
		     json_object_put);
	ASSERT_TRUE(got && want) << text;
	// Compares array elements in order but ignores the order of keys within an object, so the
	// layout of the written file does not matter.
	EXPECT_TRUE(json_object_equal(got.get(), want.get())) << text;
	// A second run changes nothing.
	EXPECT_EQ(fx.run_rows({63}), 0);
	EXPECT_EQ(fx.sb.read(list), text);
}

TEST(StorageMigration, IndexFolderOnAStationDiskGetsItsShareBin)
{
	const std::string list = "/usr/vexo/etc/index_folder.conf";
	MigrationFixture fx;
	fx.lay({{"/etc.defaults/vexoinfo.conf", "plugarium=\"yes\"\n"}});
	fx.sb.dir("/volumeUSB1/usbshare/music");
	fx.sb.symlink("/volumeUSB1/usbshare/music", "/var/services/music");
	fx.sb.dir("/usr/vexo/etc");
	fx.touch_dir("/usr/vexo/etc");
	fx.touch_dir("/volumeUSB1/usbshare");
	EXPECT_EQ(fx.run_rows({63}), 0);
	// The pattern leaves the white space open but expects the slash in the path to be written as
	// "\/", the way json-c escapes it.
	fx.expect_after({{list, R"(\[\s*\{\s*"name":"music",\s*"path":"\\/music",\s*"default":false,\s*"music":true,)"
				R"(\s*"photo":false,\s*"video":false\s*\}\s*\]\s*)",
			  0644, 0, 0, true}},
			{}, {"/volumeUSB1/usbshare/@sharebin"});
	// The list of patterns above only allows this entry to appear, so its presence needs a check
	// of its own.
	EXPECT_TRUE(fx.sb.exists("/volumeUSB1/usbshare/@sharebin"));
}

} // namespace
} // namespace vexo::test::updater
