// Shared folders of the configuration backup in an appliance root: the export of shares with
// their privileges, ACLs, NFS rules and keys, the readers of both current formats, the check
// words of the restore dialog and the restore with its renames, limit, ACLs, rules and keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "confbkp_fixture.hpp"
#include "testkit/inside.hpp"
#include "testkit/kemu.hpp"
#include "testkit/log_lines.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/syslog_sink.hpp"
#include "testkit/tempdir.hpp"
#include "vexobackup/confbkp_share.h"
#include "vexobackup/confbkp_util.h"
#include "vexocore/error.h"
#include "vexoos/nfs.h"
#include "vexoos/share.h"
#include "vexoos/str.h"
#include "vexosdk/acl.h"

namespace vexo::test::backup {

namespace {

namespace fs = std::filesystem;

constexpr char kGvolume[] = "/var/packages/Braidvault/target/sbin/vexo_computing_gvolume";
constexpr char kGshare[] = "/var/packages/Braidvault/target/sbin/vexoservicegshare";
constexpr char kSurv[] = "/var/packages/Vigilarium/target/bin/vexosurv_backup";

// A program that appends its arguments to "<path>.calls", prints out and exits with status.
void fake(const std::string &path, const std::string &out = "", int status = 0)
{
	fs::create_directories(path.substr(0, path.rfind('/')));
	testkit::write_file(path + ".out", out);
	testkit::write_file(path, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> " + path + ".calls\ncat " + path + ".out\nexit " +
					  std::to_string(status) + "\n",
			    0755);
}

struct Row {
	std::string name, comment = "", path;
	int status = 0;
	std::string ro = "", rw = "", deny = "";
	int archive = 0;
	std::string acl = "";
	int aclSize = 0;
	int browseable = 1, ftp = 0;
};

// One ACL entry of a folder's own list.
struct Ace {
	int type, id, perm, allow;
};

std::string raw_acl(const std::string &path)
{
	void *raw = nullptr;
	int cb = 0;
	if (VEXOACLRawGetFromEA(path.c_str(), -1, VEXO_ACL_KIND_SELF, &raw, &cb) != 1)
		return "(none)";
	std::string bytes(static_cast<const char *>(raw), static_cast<std::size_t>(cb));
	std::free(raw);
	return bytes;
}

class Shares : public OpenFolder {
protected:
	void SetUp() override
	{
		OpenFolder::SetUp();
		testkit::write_file("/usr/vexo/vexosdk/texts/enu/events",
				    "[11500000]\n11502008=\"no volume @1\"\n11502009=\"remote mount @1\"\n"
				    "[12100000]\n12100051=\"share limit @1\"\n12100056=\"long name @1\"\n"
				    "[11800000]\n11800D02=\"share @1 moved to @2\"\n");
		settings("50");
		lay_accounts({{"admin", 1024}, {"amy", 1030}, {"bob", 1031}},
			     {"users:100:admin,amy,bob", "administrators:101:admin", "staff:102:amy"});
		testkit::write_file("/usr/vexo/etc/smb.conf", "[global]\n\tworkgroup = WORKGROUP\n");
		volume("/volume1", "normal");
	}

	static void settings(const std::string &maxshares, const std::string &extra = "")
	{
		testkit::write_file("/etc.defaults/vexoinfo.conf", "maxshares=\"" + maxshares +
									   "\"\nsupport_share_encryption=\"yes\"\n"
									   "support_vexoacl=\"yes\"\n" +
									   extra);
	}
	// A volume of the volume table in the state given, mounted as a tmpfs of this root's own.
	static void volume(const std::string &mnt, const std::string &state) { mount_volume(mnt, "tmpfs", "4m", state); }
	static void create(const std::string &name, const std::string &path, int status = 0, const std::string &ro = "",
			   const std::string &rw = "", const std::string &deny = "", const std::string &comment = "")
	{
		VEXOSHARE s{};
		s.name = const_cast<char *>(name.c_str());
		s.path = const_cast<char *>(path.c_str());
		s.comment = const_cast<char *>(comment.c_str());
		s.roList = const_cast<char *>(ro.c_str());
		s.rwList = const_cast<char *>(rw.c_str());
		s.denyList = const_cast<char *>(deny.c_str());
		s.version = 2;
		s.browseable = 1;
		s.status = status;
		s.keyLength = 32;
		ASSERT_EQ(VEXOShareCreate(&s), 0) << name << " " << std::hex << VLIBCErrGet();
	}
	// "name path status" of a share here, or "(none)".
	static std::string share(const std::string &name)
	{
		VEXOSHARE *s = nullptr;
		if (VEXOShareGet(name.c_str(), &s) != 0) {
			VEXOShareFree(s);
			return "(none)";
		}
		const std::string out = std::string(s->name) + " " + s->path + " " + std::to_string(s->status) + " ro=" +
					s->roList + " rw=" + s->rwList + " deny=" + s->denyList + " [" + s->comment + "]";
		VEXOShareFree(s);
		return out;
	}
	void backup(const Row &r)
	{
		char *sql = sqlite3_mprintf("insert into confbkp_share_tb values('%q','%q','%q','%d','%d','%d','2','32','%d',"
					    "'%q','%d')",
					    r.name.c_str(), r.comment.c_str(), r.path.c_str(), r.browseable, r.status,
					    r.ftp, r.archive, r.acl.c_str(), r.aclSize);
		ASSERT_EQ(SQLCmdExec(ctx, sql, nullptr), 0);
		sqlite3_free(sql);
	}
	void sql(const std::string &cmd) { ASSERT_EQ(SQLCmdExec(ctx, cmd.c_str(), nullptr), 0) << cmd; }
	static void key(const std::string &share, const std::string &text, int autoDecrypt = 0)
	{
		testkit::write_file("/tmp/key", text);
		VEXOSHARE s{};
		s.name = const_cast<char *>(share.c_str());
		ASSERT_EQ(VEXOShareEncKeyFileImport("/tmp/key", autoDecrypt, &s), 0);
	}
	static std::string stored_key(const std::string &share, int autoDecrypt = 0)
	{
		VEXOSHARE s{};
		s.name = const_cast<char *>(share.c_str());
		char path[4096];
		return VEXOShareEncKeyFileGet(&s, path, sizeof path) == 0 || (autoDecrypt && VEXOShareEncAutoKeyFileGet(&s, path, sizeof path) == 0)
			       ? testkit::read_file(path)
			       : "(none)";
	}
	static void set_acl(const std::string &path, const std::vector<Ace> &aces)
	{
		VEXO_ACL *acl = VEXOACLAlloc(static_cast<int>(aces.size()));
		VEXO_ACE *e = acl->first;
		for (const Ace &a : aces) {
			VEXO_ACE *next = e->next;
			*e = VEXO_ACE{a.type, a.id, a.perm, 0x6, a.allow, 0, next};
			e = next;
		}
		ASSERT_EQ(VEXOACLSet(path.c_str(), -1, acl), 0);
		VEXOACLFree(acl);
	}
	std::string rows(const std::string &query) { return sqlite3_tool(db, query); }
	std::vector<std::string> logged() { return testkit::unlined(log.records()); }
	// Runs the restore of the requests; its result.
	int import(std::initializer_list<const char *> requests)
	{
		VLIBSZLIST *l = list_of(requests);
		const int rc = VEXOConfbkpShareImportList(ctx, l);
		VLIBCSzListFree(l);
		return rc;
	}
	std::string check(std::initializer_list<const char *> requests)
	{
		VLIBSZLIST *l = list_of(requests), *out = VLIBCSzListAlloc(512);
		const int rc = VEXOConfbkpShareCheck(ctx, l, &out);
		const std::string words = rc == 0 ? joined(out) : "rc=" + std::to_string(rc);
		VLIBCSzListFree(l);
		VLIBCSzListFree(out);
		return words;
	}
};

TEST_F(Shares, ExportKeepsFlagsKnownPrivilegesAclRulesAndEveryKeyInOneMember)
{
	create("music", "/volume1/music", 0x80, "amy,ghost", "@staff,@nogroup", "bob", "Songs");
	set_acl("/volume1/music", {{VEXO_ACE_USER, 1030, 0x1FFF, 1}, {VEXO_ACE_GROUP, 102, 0x7, 0}});
	create("vault", "/volume1/vault", 0x2);
	key("vault", "vault key");
	create("safe", "/volume1/safe", 0x2 | 0x4);
	key("safe", "safe key", 1);
	testkit::write_file("/etc/exports", "\"/volume1/music\" 10.0.0.1(rw,sync,no_root_squash,secure,sec=sys) "
					    "10.0.0.2(ro,async,root_squash,insecure,sec=krb5:krb5p)\n");
	// A share on a file system the backup does not keep is skipped.
	volume("/volume2", "normal");
	testkit::kemu_configure("statfs /volume2 type=0x5346544e\n");
	create("films", "/volume2/films");

	ASSERT_EQ(VEXOConfbkpShareExport(ctx), 0);
	testkit::kemu_configure("");
	ASSERT_EQ(VEXOConfbkpClose(ctx), 0);
	std::free(ctx);
	ctx = open();

	const std::string acl = raw_acl("/volume1/music");
	EXPECT_EQ(rows("select share_name, description, path, notHideShare, ShareStatus, FTPPrivilege, fType, EncKeyLen, "
		       "acl_size from confbkp_share_tb order by share_name"),
		  "music|Songs|/volume1/music|1|128|0|2|32|" + std::to_string(acl.size()) +
			  "\nsafe||/volume1/safe|1|6|0|2|32|0\nvault||/volume1/vault|1|2|0|2|32|0\n");
	EXPECT_NE(rows("select acl_archive from confbkp_share_tb where share_name='music'"), "0\n");
	EXPECT_EQ(rows("select user_or_group, id, name, privilege from confbkp_share_privilege_id_tb order by privilege, id"),
		  "user|1031|bob|Deny\nuser|1030|amy|RO\ngroup|102|staff|RW\n");
	EXPECT_EQ(rows("select * from confbkp_share_nfs_rule_tb"),
		  "/volume1/music|10.0.0.1|1|0|1|0|1|0|0|0\n/volume1/music|10.0.0.2|0|1|0|1|0|1|0|1\n");
	EXPECT_EQ(testkit::count_logged(logged(), "confbkp_share_export.cpp:N Not support FS type of this share :[films], skip it."), 1);

	// One member with both keys, the folder they were gathered in gone.
	EXPECT_FALSE(fs::exists(dir + "/.encrypt"));
	ASSERT_TRUE(fs::is_regular_file(dir + "/encrypt"));
	const auto listing = testkit::run_program({"tar", "-tzf", dir + "/encrypt"});
	EXPECT_EQ(listing.out, ".encrypt/\n.encrypt/safe\n.encrypt/vault\n");
}

// The names the shares' lists share are looked up once an export; every list still gets its
// rows, and a name that is no account or group is left out wherever it is listed.
TEST_F(Shares, ExportGivesEveryListItsRowsWhenSharesListTheSameNames)
{
	create("a", "/volume1/a", 0, "amy,@staff,ghost", "bob", "amy");
	create("b", "/volume1/b", 0, "bob,ghost", "amy,@staff,@nogroup");
	ASSERT_EQ(VEXOConfbkpShareExport(ctx), 0);
	ASSERT_EQ(VEXOConfbkpClose(ctx), 0);
	std::free(ctx);
	ctx = open();
	EXPECT_EQ(rows("select share_name, user_or_group, id, name, privilege from confbkp_share_privilege_id_tb "
		       "order by share_name, privilege, user_or_group, id"),
		  "a|user|1030|amy|Deny\na|group|102|staff|RO\na|user|1030|amy|RO\na|user|1031|bob|RW\n"
		  "b|user|1031|bob|RO\nb|group|102|staff|RW\nb|user|1030|amy|RW\n");
}

// A backed-up share of the current format read back: names through the ids they have here,
// unknown ids dropped, the defaults of older rows, and the NFS rules in row order.
TEST_F(Shares, QueryTranslatesIdsAndFillsTheDefaultsOfOlderRows)
{
	backup({"music", "Songs", "/volume1/music", 0x80, "", "", "", 0x8, "QUJD", 3});
	sql("update confbkp_share_tb set EncKeyLen = NULL");
	for (const char *r : {"'music','user','1030','amy','RO'", "'music','user','4000','gone','RO'",
			      "'music','group','102','staff','RW'", "'music','group','999','old','RW'",
			      "'music','user','1031','bob','Deny'", "'other','user','1024','admin','RO'"})
		sql(std::string("insert into confbkp_share_privilege_id_tb values(") + r + ")");
	sql("insert into confbkp_share_nfs_rule_tb values('/volume1/music','10.0.0.1','1','0','1','1',NULL,'1','0','0')");
	sql("insert into confbkp_share_nfs_rule_tb values('/volume1/music','10.0.0.2','0','1','0',NULL,'0','0','1','1')");

	ConfBkpShareInfo info{};
	ASSERT_EQ(VEXOConfbkpShareQuery(ctx, "music", &info), 0);
	EXPECT_STREQ(info.description, "Songs");
	EXPECT_EQ(info.ShareStatus, 0x80);
	EXPECT_STREQ(info.roList, "amy");
	EXPECT_STREQ(info.rwList, "@staff");
	EXPECT_STREQ(info.denyList, "bob");
	EXPECT_EQ(info.EncKeyLen, 32);
	EXPECT_EQ(info.fType, 2);
	EXPECT_EQ(info.acl_archive, 0x8);
	EXPECT_STREQ(info.acl, "QUJD");
	EXPECT_EQ(info.acl_size, 3);
	ASSERT_NE(info.pNFSRule, nullptr);
	EXPECT_STREQ(info.pNFSRule->szPath, "/volume1/music");
	const NFS_OPTION_EXTEND *r = info.pNFSRule->pOptions;
	ASSERT_NE(r, nullptr);
	EXPECT_STREQ(r->szHost, "10.0.0.1");
	EXPECT_EQ(r->sys, 1); // absent: 1
	ASSERT_NE(r->next, nullptr);
	EXPECT_STREQ(r->next->szHost, "10.0.0.2");
	EXPECT_EQ(r->next->insecure, 0); // absent: 0
	EXPECT_EQ(r->next->krb5p, 1);
	EXPECT_EQ(r->next->next, nullptr);
	EXPECT_EQ(VEXOConfbkpShareDestory(&info), 0);
	EXPECT_EQ(info.name, nullptr);
	EXPECT_EQ(VEXOConfbkpShareDestory(nullptr), -1);

	VLIBSZLIST *names = VLIBCSzListAlloc(512);
	EXPECT_EQ(VEXOConfbkpShareEnum(ctx, &names), 0);
	EXPECT_EQ(joined(names), "music");
	VLIBCSzListFree(names);
	EXPECT_EQ(conf_share_get(names = list_of({"music"}), ctx, "MUSIC", 1, &info), 0); // not encrypted
	EXPECT_EQ(info.name, nullptr);
	EXPECT_EQ(conf_share_get(names, ctx, "MUSIC", 0, &info), 1);
	EXPECT_STREQ(info.name, "music");
	VEXOConfbkpShareDestory(&info);
	VLIBCSzListFree(names);
	EXPECT_EQ(VEXOConfbkpShareQuery(ctx, "none", &info), -1);
}

// A backup of the older format keeps its lists by name: each name is mapped through the ids the
// backup knew and kept only when such an account or group exists here.
TEST_F(Shares, OlderBackupsMapTheirListsByNameThroughTheBackedUpIds)
{
	lay_accounts({{"admin", 1024}, {"ann", 1030}, {"bob", 1031}}, {"users:100:admin", "crew:102:ann"});
	sql("drop table confbkp_share_privilege_id_tb");
	sql("create table confbkp_share_privilege_tb(share_name TEXT, user TEXT, privilege TEXT)");
	sql("insert into confbkp_user_tb values('amy','1030','100','d','','h','L','N','0','4294967295','1')");
	sql("insert into confbkp_group_tb values('staff','102','')");
	backup({"docs", "", "/volume1/docs"});
	for (const char *r : {"'docs','amy','RW'", "'docs','@staff','RW'", "'docs','carl','RW'", "'docs','bob','RO'"})
		sql(std::string("insert into confbkp_share_privilege_tb values(") + r + ")");
	ConfBkpShareInfo info{};
	ASSERT_EQ(VEXOConfbkpShareQuery(ctx, "docs", &info), 0);
	EXPECT_STREQ(info.rwList, "ann,@crew");
	EXPECT_STREQ(info.roList, "bob");
	EXPECT_STREQ(info.denyList, "");
	EXPECT_EQ(info.pNFSRule, nullptr);
	VEXOConfbkpShareDestory(&info);
}

// What a backup may not bring: names that cannot be a folder's, texts with control characters.
TEST_F(Shares, BadNamesAndTextsOfABackupAreRefused)
{
	for (const Row &r : {Row{"..", "", "/volume1/x"}, Row{"a/b", "", "/volume1/y"}, Row{"ok", "line\nbreak", "/volume1/ok"},
			     Row{"ok2", "", "/volume1/o\tk2"}})
		backup(r);
	for (const char *name : {"..", "a/b", "ok", "ok2"}) {
		ConfBkpShareInfo info{};
		EXPECT_EQ(VEXOConfbkpShareQuery(ctx, name, &info), -1) << name;
		VEXOConfbkpShareDestory(&info);
	}
	// Neither does a request make a folder out of such a name.
	EXPECT_EQ(import({"..", "@../x@", "a/b"}), -1);
	EXPECT_FALSE(fs::exists("/volume1/x"));
	EXPECT_EQ(testkit::read_file("/usr/vexo/etc/smb.conf"), "[global]\n\tworkgroup = WORKGROUP\n");
}

// The check words of a table of shares, one request each, the first rule that applies winning.
TEST_F(Shares, CheckGivesEachRequestTheWordOfTheFirstRuleThatApplies)
{
	fake(kGvolume, "gv1\n");
	testkit::write_file(std::string(kGshare) + ".out", "");
	fake(kGshare);
	// The cluster service program uses gbusy and gsurv; the surveillance package uses gsurv.
	testkit::write_file(kGshare, "#!/bin/sh\ncase \"$2\" in gbusy|gsurv) echo true;; *) echo false;; esac\n", 0755);
	fake(kSurv, "gsurv\n");
	volume("/volume2", "crashed");
	for (const Row &r : {Row{"plain", "", "/volume1/plain"}, Row{"fresh", "", "/volume1/fresh"},
			     Row{"enc", "", "/volume1/enc", 0x2}, Row{"win", "", "/volume1/win", 0x800},
			     Row{"aclshare", "", "/volume1/aclshare", 0x80}, Row{"broken", "", "/volume2/broken"},
			     Row{"gnew", "", "/volumeGluster1/gnew"}, Row{"gkeep", "", "/volumeGluster1/gkeep"},
			     Row{"gplain", "", "/volumeGluster1/gplain"}, Row{"gcase", "", "/volumeGluster1/gcase"},
			     Row{"gbusy", "", "/volumeGluster1/gbusy"}, Row{"gsurv", "", "/volumeGluster1/gsurv"}})
		backup(r);
	create("plain", "/volume1/plain");
	create("enc", "/volume1/enc");
	create("win", "/volume1/win");
	create("broken", "/volume2/broken");
	create("nobkp", "/volume1/nobkp");
	create("gkeep", "/volumeGluster1/gkeep");
	create("gplain", "/volume1/gplain");
	create("GCase", "/volumeGluster1/GCase");
	create("gbusy", "/volumeGluster1/gbusy");
	create("gsurv", "/volumeGluster1/gsurv", 0x800);

	const struct {
		const char *request, *word;
	} kWords[] = {
		{"plain", "overwrite"},
		{"fresh", "no"},
		{"@enc@", "rename"},                   // an encrypted one for a plain one
		{"win", "rename"},                     // Windows semantics differ
		{"nobkp", "rename"},                   // not in the backup: a default share takes its place
		{"broken", "err_not_valid_fs"},        // on a volume that cannot be written
		{"gnew", "cluster_no"},
		{"gkeep", "cluster_overwrite"},
		{"gplain", "cluster_err_not_cluster"},
		{"gcase", "cluster_err_name_case_diff"},
		{"gbusy", "cluster_err_other_service"},
		{"gsurv", "cluster_err_acl"},          // the surveillance package's: its services are not asked
	};
	std::string requests, words;
	VLIBSZLIST *l = VLIBCSzListAlloc(512);
	for (const auto &w : kWords) {
		VLIBCSzListPush(&l, w.request);
		words += (words.empty() ? "" : ",") + std::string(w.word);
	}
	VLIBSZLIST *out = VLIBCSzListAlloc(512);
	ASSERT_EQ(VEXOConfbkpShareCheck(ctx, l, &out), 0);
	EXPECT_EQ(joined(out), words);
	VLIBCSzListFree(l);
	VLIBCSzListFree(out);
	// Asked only for the cluster shares that exist here on a cluster volume in the same case.
	EXPECT_EQ(testkit::read_file(std::string(kSurv) + ".calls"), "-n\n-n\n-n\n");

	// Rules before the existing share is looked at.
	settings("50");
	testkit::write_file("/etc.defaults/vexoinfo.conf", "support_vexoacl=\"no\"\n");
	EXPECT_EQ(check({"@enc@", "aclshare", "plain"}), "err_not_support_enc,err_not_support_acl,overwrite");
	settings("50");
	fs::remove(kGvolume);
	EXPECT_EQ(check({"gnew", "gkeep", "fresh"}), "cluster_err_no_volume,cluster_err_no_volume,no");
	testkit::write_file("/var/lib/vexoos/volume_locations", "4\n");
	EXPECT_EQ(check({"fresh", "plain", "gnew"}), "err_not_valid_fs,err_not_valid_fs,cluster_err_no_volume");
	EXPECT_EQ(check({}), "");
}

// A share the backup does not hold is made with default settings, and an existing share of that
// name is moved out of its way first.
TEST_F(Shares, AMissingShareIsCreatedByDefaultAfterTheExistingOneMovesAside)
{
	create("docs", "/volume1/docs", 0, "amy", "", "", "Mine");
	testkit::write_file("/volume1/docs/file", "kept");
	ASSERT_EQ(import({"docs"}), 0);
	EXPECT_EQ(share("docs_1"), "docs_1 /volume1/docs_1 0 ro=amy rw= deny= [Mine]");
	EXPECT_EQ(testkit::read_file("/volume1/docs_1/file"), "kept");
	// A new share uses the ACL here, and its folder gets the default list.
	EXPECT_EQ(share("docs"), "docs /volume1/docs 128 ro= rw= deny= []");
	EXPECT_FALSE(fs::exists("/volume1/docs/file"));
	EXPECT_NE(raw_acl("/volume1/docs"), "(none)");
	EXPECT_EQ(event_texts(1), std::vector<std::string>{"share docs moved to docs_1"});
}

// An encrypted share of the backup for a plain one here: the plain one moves aside and the
// encrypted one comes with its key, which decrypts it at start again once it is back.
TEST_F(Shares, AnEncryptedShareReplacesAPlainOneWithItsKey)
{
	create("vault", "/volume1/vault");
	create("auto", "/volume1/auto");
	backup({"vault", "Secret", "/volume1/vault", 0x2});
	backup({"auto", "", "/volume1/auto", 0x2 | 0x4});
	fs::create_directories(dir + "/.encrypt");
	testkit::write_file(dir + "/.encrypt/vault", "vault key");
	testkit::write_file(dir + "/.encrypt/auto", "auto key");
	ASSERT_EQ(VEXOConfbkpTarTmpEncDir(dir.c_str()), 0);
	ASSERT_FALSE(fs::exists(dir + "/.encrypt"));
	EXPECT_EQ(check({"@vault@"}), "rename");

	ASSERT_EQ(import({"@vault@", "@auto@"}), 0);
	EXPECT_EQ(share("vault_1"), "vault_1 /volume1/vault_1 0 ro= rw= deny= []");
	EXPECT_EQ(share("vault"), "vault /volume1/vault 2 ro= rw= deny= [Secret]");
	EXPECT_TRUE(fs::is_directory("/volume1/@vault@"));
	EXPECT_EQ(stored_key("vault"), "vault key");
	EXPECT_EQ(share("auto"), "auto /volume1/auto 6 ro= rw= deny= []");
	EXPECT_EQ(stored_key("auto", 1), "auto key");
}

// The key member and the key files in it must be regular files: a link brings no key.
TEST_F(Shares, KeysComeOnlyFromRegularFiles)
{
	backup({"vault", "", "/volume1/vault", 0x2});
	testkit::write_file("/tmp/elsewhere", "not a key");
	fs::create_symlink("/tmp/elsewhere", dir + "/encrypt");
	ASSERT_EQ(import({"@vault@"}), 0); // the share is made, without its key
	EXPECT_EQ(stored_key("vault"), "(none)");
	EXPECT_EQ(testkit::count_logged(logged(), "share_enc_key.cpp:N no key tar file[" + dir + "/encrypt] found"), 1);

	fs::remove(dir + "/encrypt");
	fs::create_directories("/tmp/pack/.encrypt");
	fs::create_symlink("/tmp/elsewhere", "/tmp/pack/.encrypt/vault2");
	ASSERT_EQ(ConfBkpTarDir("/tmp/pack/.encrypt", (dir + "/encrypt").c_str()), 0);
	backup({"vault2", "", "/volume1/vault2", 0x2});
	ASSERT_EQ(import({"@vault2@"}), 0);
	EXPECT_EQ(stored_key("vault2"), "(none)");
}

// A request spelled otherwise than the backed-up share: made under the backup's name, then given
// the request's.
TEST_F(Shares, ARequestInAnotherCaseEndsWithTheRequestedName)
{
	backup({"music", "Songs", "/volume1/music"});
	for (const char *r : {"'music','user','1030','amy','RO'", "'music','group','102','staff','RW'",
			      "'music','user','1031','bob','Deny'"})
		sql(std::string("insert into confbkp_share_privilege_id_tb values(") + r + ")");
	ASSERT_EQ(import({"Music"}), 0);
	EXPECT_EQ(share("Music"), "Music /volume1/Music 0 ro=amy rw=@staff deny=bob [Songs]");
	EXPECT_TRUE(fs::is_directory("/volume1/Music"));
	EXPECT_FALSE(fs::exists("/volume1/music"));
}

// With as many shares as the system allows, new ones fail with their event while the
// existing one is still updated.
TEST_F(Shares, AtTheShareLimitNewSharesFailAndUpdatesGoOn)
{
	settings("1");
	create("keep", "/volume1/keep", 0, "", "", "", "old");
	backup({"keep", "new text", "/volume1/keep"});
	backup({"new1", "", "/volume1/new1"});
	EXPECT_EQ(import({"new1", "keep", "new2"}), -1);
	EXPECT_EQ(share("keep"), "keep /volume1/keep 0 ro= rw= deny= [new text]");
	EXPECT_EQ(share("new1"), "(none)");
	EXPECT_EQ(share("new2"), "(none)");
	EXPECT_EQ(event_texts(2), (std::vector<std::string>{"share limit new1", "share limit new2"}));
}

// The folder's ACL: left alone without archive bits, removed for a list of no bytes, written
// byte for byte otherwise.
TEST_F(Shares, TheFolderAclIsLeftRemovedOrWrittenAsBackedUp)
{
	for (const char *name : {"a0", "a1", "a2", "tmpl"}) {
		create(name, std::string("/volume1/") + name);
		set_acl(std::string("/volume1/") + name, {{VEXO_ACE_USER, 1030, 0x7, 1}});
	}
	set_acl("/volume1/tmpl", {{VEXO_ACE_GROUP, 102, 0x1FFF, 1}, {VEXO_ACE_USER, 1031, 0x3, 0}});
	const std::string before = raw_acl("/volume1/a0"), wanted = raw_acl("/volume1/tmpl");
	int bits = 0;
	ASSERT_EQ(VEXOACLArchiveGet("/volume1/tmpl", -1, &bits), 0);
	char *b64 = SzBase64EncodeBuffer(wanted.data(), static_cast<int>(wanted.size()));
	backup({"a0", "", "/volume1/a0"});
	backup({"a1", "", "/volume1/a1", 0, "", "", "", bits});
	backup({"a2", "", "/volume1/a2", 0, "", "", "", bits, b64, static_cast<int>(wanted.size())});
	std::free(b64);
	ASSERT_EQ(import({"a0", "a1", "a2"}), 0);
	EXPECT_EQ(raw_acl("/volume1/a0"), before);
	EXPECT_EQ(raw_acl("/volume1/a1"), "(none)");
	EXPECT_EQ(raw_acl("/volume1/a2"), wanted);
	int restored = 0;
	ASSERT_EQ(VEXOACLArchiveGet("/volume1/a2", -1, &restored), 0);
	EXPECT_EQ(restored & bits, bits);
}

// The NFS rules of a share are those of the backup: none when it holds none.
TEST_F(Shares, NfsRulesAreReplacedByTheBackedUpOnes)
{
	create("n", "/volume1/n");
	create("m", "/volume1/m");
	testkit::write_file("/etc/exports", "\"/volume1/n\" 10.0.0.9(rw,sync,no_root_squash,secure,sec=sys)\n"
					    "\"/other\" 10.0.0.8(ro,sync,root_squash,secure,sec=sys)\n");
	backup({"n", "", "/volume1/n"});
	backup({"m", "", "/volume0/m"}); // a backup of another volume: its rules follow the share here
	// Overlapping rules in their order: the host's own rule first, then its network's.
	sql("insert into confbkp_share_nfs_rule_tb values('/volume0/m','10.0.0.1','1','0','1','0','1','0','0','0')");
	sql("insert into confbkp_share_nfs_rule_tb values('/volume0/m','10.0.0.0/24','0','1','1','0','1','0','0','0')");
	ASSERT_EQ(import({"n", "m"}), 0);
	EXPECT_EQ(testkit::read_file("/etc/exports"), "\"/other\" 10.0.0.8(ro,sync,root_squash,secure,sec=sys)\n"
						      "\"/volume1/m\" 10.0.0.1(rw,no_root_squash,sync,secure,sec=sys) "
						      "10.0.0.0/24(ro,root_squash,sync,secure,sec=sys)\n");
}

// A cluster share that exists and passes the cluster check stays as it is; a missing one is
// made by the cluster service program on the first cluster volume.
TEST_F(Shares, ClusterSharesAreKeptOrMadeByTheClusterProgram)
{
	fake(kGvolume, "gv1\ngv2\n");
	fake(kGshare, "false\n");
	create("gkeep", "/volumeGluster1/gkeep", 0, "amy");
	backup({"gkeep", "changed", "/volumeGluster1/gkeep", 0, "bob"});
	backup({"gnew", "", "/volumeGluster1/gnew"});
	const std::string before = share("gkeep");
	ASSERT_EQ(import({"gkeep", "gnew"}), 0);
	EXPECT_EQ(share("gkeep"), before);
	EXPECT_EQ(testkit::read_file(std::string(kGshare) + ".calls"), "-g gkeep -s\n--create gnew -s surveillance -v gv1\n");
	fake(kGshare, "false\n", 1);
	EXPECT_EQ(import({"gnew"}), -1);
}

// A name of 31 characters has no room for "_1": the move fails with its event, which names the
// share.
TEST_F(Shares, AShareWhoseNewNameWouldBeTooLongCannotMoveAside)
{
	const std::string name(31, 'n');
	create(name, "/volume1/" + name);
	backup({name, "", "/volume1/" + name, 0x800});
	EXPECT_EQ(import({name.c_str()}), -1);
	EXPECT_EQ(share(name), name + " /volume1/" + name + " 0 ro= rw= deny= []");
	EXPECT_EQ(event_texts(1), std::vector<std::string>{"long name " + name});
}

// Every name from name_1 to name_99 is taken: the share cannot be moved out of the way.
TEST_F(Shares, WithNinetyNineNamesTakenTheShareCannotMoveAside)
{
	create("full", "/volume1/full");
	for (int n = 1; n <= 99; n++)
		create("full_" + std::to_string(n), "/volume1/full_" + std::to_string(n));
	backup({"full", "", "/volume1/full", 0x800});
	EXPECT_EQ(import({"full"}), -1);
	EXPECT_EQ(share("full"), "full /volume1/full 0 ro= rw= deny= []");
	EXPECT_EQ(testkit::count_logged(logged(), "confbkp_share_import.cpp:N Rename exist share full failed."), 1);
}

// Each stand-in call of a restore failing in turn: its share stops where it got, the others of
// the list are restored, and the list fails.
TEST_F(Shares, EachFailingCallStopsOnlyItsShare)
{
	backup({"s1", "", "/volume1/s1", 0x2});
	sql("insert into confbkp_share_nfs_rule_tb values('/volume1/s1','10.0.0.1','1','0','1','0','1','0','0','0')");
	backup({"s2", "two", "/volume1/s2"});
	fs::create_directories(dir + "/.encrypt");
	testkit::write_file(dir + "/.encrypt/s1", "s1 key");
	ASSERT_EQ(VEXOConfbkpTarTmpEncDir(dir.c_str()), 0);
	const struct {
		const char *fault;
		int rc;
		const char *s1, *s1aside, *s3;
		const char *key;
	} kCases[] = {
		{"", 0, "s1 /volume1/s1 2", "s1_1 /volume1/s1_1 3", "s3 /volume1/s3 128", "s1 key"},
		{"VEXOShareEncShareUnmount", -1, "s1 /volume1/s1 2", "(none)", "s3 /volume1/s3 128", "old"},
		{"VEXOShareRename", -1, "s1 /volume1/s1 3", "(none)", "s3 /volume1/s3 128", "old"},
		{"VEXOShareCreate", -1, "(none)", "s1_1 /volume1/s1_1 3", "s3 /volume1/s3 128", "old"},
		{"VEXONFSRuleExtSetAll", -1, "s1 /volume1/s1 2", "s1_1 /volume1/s1_1 3", "s3 /volume1/s3 128", "old"},
		{"VEXOShareEncKeyFileImport", 0, "s1 /volume1/s1 2", "s1_1 /volume1/s1_1 3", "s3 /volume1/s3 128", "old"},
		{"VEXOMountVolInfoSearch", 0, "s1 /volume1/s1 2", "s1_1 /volume1/s1_1 3", "s3 /volume1/s3 128", "s1 key"},
		{"VEXOShareDefaultGet", -1, "s1 /volume1/s1 2", "s1_1 /volume1/s1_1 3", "(none)", "s1 key"},
		{"VLIBShareIsEncryptionSet", -1, "s1 /volume1/s1 2", "s1_1 /volume1/s1_1 3", "(none)", "s1 key"},
		{"VEXOShareDefaultAclSet", -1, "s1 /volume1/s1 2", "s1_1 /volume1/s1_1 3", "s3 /volume1/s3 128", "s1 key"},
	};
	for (const auto &c : kCases) {
		// A fresh volume and share database with the encrypted share s1 of its own key.
		::umount("/volume1");
		ASSERT_EQ(::mount("tmpfs", "/volume1", "tmpfs", 0, "size=4m"), 0);
		fs::remove("/usr/vexo/etc/vexoshare.db");
		fs::remove_all("/var/lib/vexoos/share_keys");
		fs::remove_all(dir + "/.encrypt");
		fs::remove("/etc/exports");
		fs::remove("/var/lib/vexoos/faults");
		create("s1", "/volume1/s1", 0x2);
		key("s1", "old");
		fs::remove("/var/lib/vexoos/journal");
		if (*c.fault)
			testkit::write_file("/var/lib/vexoos/faults", std::string(c.fault) + " 1 0x0B00\n");
		EXPECT_EQ(import({"@s1@", "s2", "s3"}), c.rc) << c.fault;
		auto head = [](const std::string &s) { return s.substr(0, s.find(" ro=")); };
		EXPECT_EQ(head(share("s1")), c.s1) << c.fault;
		EXPECT_EQ(head(share("s1_1")), c.s1aside) << c.fault;
		EXPECT_EQ(share("s2"), "s2 /volume1/s2 0 ro= rw= deny= [two]") << c.fault;
		EXPECT_EQ(head(share("s3")), c.s3) << c.fault;
		EXPECT_EQ(stored_key("s1"), c.key) << c.fault;
	}
	// Without a volume to restore to nothing is tried.
	testkit::write_file("/var/lib/vexoos/faults", "VEXOMountVolAllEnum 1 0x0B00\n");
	fs::remove("/var/lib/vexoos/journal");
	EXPECT_EQ(import({"s2"}), -1);
	EXPECT_EQ(testkit::count_logged(logged(), "confbkp_share_import.cpp:N no supported volume!"), 1);
	bool seen = false;
	while (!seen) { // the sink may still be reading the event
		const auto texts = event_texts(0);
		seen = std::find(texts.begin(), texts.end(), "no volume All shares") != texts.end();
		if (!seen)
			::usleep(100000);
	}
	EXPECT_TRUE(seen);
}

} // namespace

} // namespace vexo::test::backup
