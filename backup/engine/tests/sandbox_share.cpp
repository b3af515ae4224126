// Shared folders of the configuration backup in an appliance root: the export of shares with
// their privileges, ACLs, NFS rules and keys, the readers of both current formats, the check
// words of the restore dialog and the restore with its renames, limit, ACLs, rules and keys.
#include <gtest/gtest.h>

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
#include "vexocore/error.h"
#include "vexoos/nfs.h"
#include "vexoos/share.h"
#include "vexosdk/acl.h"

namespace vexo::test::backup {

namespace {

namespace fs = std::filesystem;

constexpr char kGvolume[] = "/var/packages/Braidvault/target/sbin/vexo_computing_gvolume";
constexpr char kGshare[] = "/var/packages/Braidvault/target/sbin/vexoservicegshare";
constexpr char kSurv[] = "/var/packages/Vigilarium/target/bin/vexosurv_backup";

// A program that appends its arguments to "<path>.calls", prints out and exits with status.
[[maybe_unused]] void fake(const std::string &path, const std::string &out = "", int status = 0)
{
	fs::create_directories(path.substr(0, path.rfind('/')));
	testkit::write_file(path + ".out", out);
	testkit::write_file(path, "#!/bin/sh\necho \"$*\" >> " + path + ".calls\ncat " + path + ".out\nexit " +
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

class Shares : public BackupFolder {
protected:
	testkit::SyslogCapture log{"/dev/log"};
	testkit::SyslogSink events{"/var/run/syslog"};
	VEXO_CONFBKP *ctx = nullptr;

	void SetUp() override
	{
		BackupFolder::SetUp();
		fs::create_directories("/usr/vexo/vexosdk/texts/enu");
		testkit::write_file("/usr/vexo/vexosdk/texts/enu/events",
				    "[11500000]\n11502008=\"no volume @1\"\n11502009=\"remote mount @1\"\n"
				    "[12100000]\n12100051=\"share limit @1\"\n12100056=\"long name @1\"\n"
				    "[11800000]\n11800D02=\"share @1 moved to @2\"\n");
		fs::create_directories("/var/lib/vexoos");
		fs::create_directories("/etc.defaults");
		settings("50");
		lay_accounts({{"admin", 1024}, {"amy", 1030}, {"bob", 1031}},
			     {"users:100:admin,amy,bob", "administrators:101:admin", "staff:102:amy"});
		testkit::write_file("/usr/vexo/etc/smb.conf", "[global]\n\tworkgroup = WORKGROUP\n");
		volume("/volume1", "normal");
		ctx = open();
		ASSERT_NE(ctx, nullptr);
	}
	void TearDown() override { close(ctx); }

	static void settings(const std::string &maxshares, const std::string &extra = "")
	{
		testkit::write_file("/etc.defaults/vexoinfo.conf", "maxshares=\"" + maxshares +
									   "\"\nsupport_share_encryption=\"yes\"\n"
									   "support_vexoacl=\"yes\"\n" +
									   extra);
	}
	// A volume of the volume table in the state given, mounted as a tmpfs of this root's own.
	static void volume(const std::string &mnt, const std::string &state)
	{
		fs::create_directories("/run/vexostorage");
		std::string table = testkit::exists("/run/vexostorage/volumetab")
					    ? testkit::read_file("/run/vexostorage/volumetab")
					    : "";
		testkit::write_file("/run/vexostorage/volumetab",
				    table + "tmpfs " + mnt + " " + state + " none loc-internal cnr-internal\n");
		fs::create_directories(mnt);
		ASSERT_EQ(::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=4m"), 0);
	}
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
	std::vector<std::string> event_texts(std::size_t n)
	{
		std::vector<std::string> out;
		for (const std::string &t : events.texts(n)) {
			const std::size_t at = t.find(":\t");
			out.push_back(at == std::string::npos ? t : t.substr(at + 2));
		}
		return out;
	}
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

} // namespace

} // namespace vexo::test::backup
