// No exception leaves the stand-ins through their C interface: every exported function has a
// row, and each sample call, with its first, second, ... allocation failing, returns its
// failure value with the no-memory error (or succeeds). The journal folder exists, so every
// call also journals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testkit/accounts.hpp"
#include "testkit/alloc_walk_tests.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexoos/account.h"
#include "vexoos/account_info.hpp"
#include "vexoos/bandwidth.h"
#include "vexoos/afp.h"
#include "vexoos/apppriv.h"
#include "vexoos/bandwidth.h"
#include "vexoos/quota.h"
#include "vexoos/report.h"
#include "vexoos/home.h"
#include "vexoos/nfs.h"
#include "vexoos/file.h"
#include "vexoos/ftp.h"
#include "vexoos/fs.h"
#include "vexoos/hostdisc.h"
#include "vexoos/ui_text.hpp"
#include "vexoos/wfm.hpp"
#include "vexoos/list.h"
#include "vexoos/netservice.h"
#include "vexoos/nfs.h"
#include "vexoos/port_range.h"
#include "vexoos/log.h"
#include "vexoos/netbkp.h"
#include "vexoos/notify.h"
#include "vexoos/pkgtool.hpp"
#include "vexoos/privilege.hpp"
#include "vexoos/sched_json.hpp"
#include "vexoos/service.h"
#include "vexoos/share.h"
#include "vexoos/smb.h"
#include "vexoos/storage.h"
#include "vexoos/debug_helper.hpp"
#include "vexoos/domain.h"
#include "vexoos/ldap.h"
#include "vexoos/sched.h"
#include "vexoscheduler/list.h"
#include "vexoos/str.h"
#include "vexoos/ui.h"
#include "vexoos/volume.h"
#include "vexoos/web.h"
#include "vexoos/webutils.hpp"
#include "vexosdk/volume.h"

namespace vexo::test::platform {

namespace {

using testkit::alloc_walk::Sample;

// The objects below are built once by lay_fixture() and shared by the samples, which keeps their
// own allocations out of the walked calls.
VLIBSZLIST *g_list;
VEXOMOUNTVOLINFO *g_volumes;
VLIBCDLIST *g_dlist;
VLIBCMRESULT *g_result;
VEXO_SCHED_TASK g_sched;
VLIBCDLIST *g_rules; // one rule for the rule store
// Receives the result of the JSON sample, so the sample needs no task of its own.
VEXO_SCHED_TASK g_sched_out;
Json::Value g_sched_json;

// The copy function of g_dlist. It allocates with strdup, which is why the list is given std::free
// to release its items.
void *copy_text(const void *item)
{
	return ::strdup(static_cast<const char *>(item));
}

// Copies a file with no allocation of the test's own (the walk arms every allocation).
void copy_raw(const char *from, const char *to)
{
	const int in = ::open(from, O_RDONLY | O_CLOEXEC);
	const int out = ::open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	// A stack buffer and bare system calls keep the copy free of allocations; a short write ends
	// it.
	char buf[4096];
	ssize_t n;
	while (in >= 0 && out >= 0 && (n = ::read(in, buf, sizeof buf)) > 0)
		if (::write(out, buf, static_cast<std::size_t>(n)) != n)
			break;
	::close(in);
	::close(out);
}

// g_share points into these arrays, so they have to live as long as it does. The share samples use
// the same name and path in their own calls.
char g_empty[] = "", g_walk[] = "walk", g_path[] = "/volume1/walk";
VEXOSHARE g_share = {g_walk, g_empty, g_path, g_empty, g_empty, g_empty, 2, 1, 0, 0x2, 0, 32};

// The share database with the encrypted share "walk" (and its key), kept aside as a copy.
void lay_shares()
{
	::mkdir("/usr/vexo/etc", 0755);
	::unlink("/usr/vexo/etc/vexoshare.db");
	// The old database was removed just before, so the new one holds this share alone.
	VEXOShareCreate(&g_share);
	// The copy is taken now because later samples rename the share or remove the database; they
	// put this file back before their call.
	copy_raw("/usr/vexo/etc/vexoshare.db", "/tmp/shares.db");
	testkit::write_file("/tmp/key", "secret");
	// The key is imported once with 0 and once with 1 as the second argument, so both forms are in
	// place before the samples ask for a key file.
	VEXOShareEncKeyFileImport("/tmp/key", 0, &g_share);
	VEXOShareEncKeyFileImport("/tmp/key", 1, &g_share);
	// An NFS rule for the share's own path, which the VEXONFSRuleExtGet sample looks up.
	testkit::write_file("/etc/exports", "\"/volume1/walk\" 10.0.0.1(rw,sync,no_root_squash,secure,sec=sys)\n");
}

// Lays the files and objects that the samples work on. Folders are made before the files inside
// them, and the files come before the library calls that follow. An account, a service number or a
// path used in the table below should match what is laid here.
void lay_fixture()
{
	// A non-null g_list marks the fixture as laid. Later calls return at once, so a file changed
	// by one sample stays changed for the next unless that sample restores it.
	if (g_list)
		return;
	::mkdir("/var/lib", 0755);
	::mkdir("/var/lib/vexoos", 0755);
	::mkdir("/var/lib/vexoos/service", 0755);
	testkit::write_file("/var/lib/vexoos/hosts", "alpha=\"10.0.0.2\"\nbeta=\"10.0.0.3\"\n");
	::mkdir("/run/vexostorage", 0755);
	// One internal volume, /volume1 on /dev/md2. The quota samples name the same device, and the
	// VEXOFileCopy sample uses this file as its source.
	testkit::write_file("/run/vexostorage/volumetab", "/dev/md2 /volume1 normal none loc-internal cnr-internal\n");
	testkit::write_file(VEXO_SPACE_BUILD_FILE_PATH, "/volume2\n");
	::mkdir("/volume1", 0755);
	// One value is quoted and the other is bare, so the key reader meets both forms.
	testkit::write_file("/tmp/keys.conf", "min_length=\"8\"\nmixed_case=yes\n");
	// Two names, so that the VLIBCStrJoin sample has something to put its separator between.
	g_list = VLIBCSzListAlloc(512);
	VLIBCSzListPush(&g_list, "amy");
	VLIBCSzListPush(&g_list, "bob");
	// A null first argument keeps all matches, and the mask 0xFF takes a volume with any of the
	// eight lowest location bits. The search and count samples walk this list.
	g_volumes = VEXOMountVolAllEnum(nullptr, 0xFF, 0);
	g_dlist = VLIBCDListAlloc(copy_text, std::free);
	g_rules = VLIBAppPrivDListAlloc();
	VLIBAPPPRIV_RULE *rule = VLIBAppPrivRuleAlloc();
	// The text is put on the heap because the rule is released as a whole by VLIBAppPrivRuleFree
	// below.
	rule->szApp = ::strdup("VEXO.Audio");
	VLIBCDListAppend(g_rules, rule);
	// The rule is freed right after the append, so g_rules must hold a copy of its own when the
	// VLIBAppPrivRuleSet sample uses it.
	VLIBAppPrivRuleFree(rule);
	VLIBCDListAppend(g_dlist, "first");
	g_sched.type = VEXO_SCHED_TYPE_DAILY;
	g_sched.state = VEXO_SCHED_STATE_ENABLED;
	// Eight bytes are the seven day marks and the closing NUL.
	std::memcpy(g_sched.szWeek, "1111111", 8);
	// The JSON form of a schedule, read back into a task by the conversion sample. It names the
	// same seven days as g_sched.
	g_sched_json["schedule"]["type"] = 1;
	g_sched_json["schedule"]["week"] = "1111111";
	g_sched_json["schedule"]["date"] = "2026/1/2";
	// The loop sets the four time fields to 0, so all of them are present as numbers.
	for (const char *k : {"hour", "minute", "repeat_hour", "last_work_hour"})
		g_sched_json["schedule"][k] = 0;
	g_result = VLIBCMResultAlloc();
	// The entry exists beforehand, so the get sample has a name to find and the set sample changes
	// a known one from 0 to 1.
	VLIBCMResultSet(g_result, "guest", 0);
	// The settings of service 3, the number that the service samples ask for and set.
	testkit::write_file("/var/lib/vexoos/service/3", "volume=\"/volume1\"\n");
	::mkdir("/var/lib/vexoos/log", 0755);
	// One entry in log 5, with its six fields separated by tabs. The path and export samples name
	// the same log.
	testkit::write_file("/var/lib/vexoos/log/5.log", "1\t1\t2026/12/01 10:00:00\tvx\tadmin\tBackup done\n");
	::mkdir("/usr/vexo", 0755);
	::mkdir("/usr/vexo/etc", 0755);
	::mkdir("/usr/vexo/etc/private", 0700);
	// The account and group ids here are the ones the lookup samples use: uid 1024 for admin, gid
	// 100 for users and gid 101 for administrators. The two password hashes have 32 characters
	// each, which the sample's buffers of 33 are sized for.
	testkit::Accounts()
		.user({.name = "admin", .uid = 1024, .gecos = "System default user", .hash = "$6$s$h",
		       .mail = "admin@example.com", .lm = "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX",
		       .nt = "0123456789ABCDEF0123456789ABCDEF"})
		.group("users", 100, "admin")
		.group("administrators", 101, "admin")
		.group_desc("users", "All users")
		.lay();
	testkit::write_file("/var/lib/vexoos/ftp.conf", "port=\"2121\"\ntimeout=\"600\"\n");
	// The same rule text is saved again by the VEXOFTPChrootRuleSave sample.
	testkit::write_file("/var/lib/vexoos/ftp_chroot_rules", "1:1030:/home\n");
	// User homes are on while the shares are laid and are turned off by the second write to this
	// file below. The order matters: the samples start with the later value.
	testkit::write_file("/etc/vexoinfo.conf", "userHomeEnable=\"yes\"\n");
	// Needs /usr/vexo/etc, which must be there before the share database can be created.
	lay_shares();
	// The shared settings and the main SMB settings are two files, each with its own [global]
	// section.
	testkit::write_file("/usr/vexo/etc/smbinfo.conf", "[global]\n\tfollow symlinks = yes\n");
	testkit::write_file("/usr/vexo/etc/smb.conf", "[global]\n\twins server = 10.0.0.1\n");
	testkit::write_file("/etc/vexoinfo.conf", "userHomeEnable=\"no\"\n");
	testkit::write_file("/var/lib/vexoos/nfs", "read_size=\"4096\"\nkerberos=\"yes\"\n");
	// Has both a domain and one static mapping, so the map that is read and written back by the
	// samples isn't empty.
	testkit::write_file("/etc/idmapd.conf", "[General]\nDomain = lan\n[Static]\na@R = a\n");
	// Holds a password, so it is laid with mode 0600, as is the LDAP secret below.
	testkit::write_file("/var/lib/vexoos/wbinfo_auth", "domain=\"DOM\"\nuser=\"admin\"\npassword=\"pw\"\n", 0600);
	// One filter line and one map line, since the profile sample asks for filters and maps in two
	// separate hashes.
	testkit::write_file("/usr/vexo/etc/nslcd.conf", "uri ldap://dir\nbase dc=x\nfilter passwd (uid=*)\nmap passwd uid cn\n");
	testkit::write_file("/usr/vexo/etc/nslcd.secret", "pw\n", 0600);
	// The file that the VEXONFSKeytabImport sample takes in.
	testkit::write_file("/tmp/keytab", "kt");
}

// Passes the checks of VEXOVHostInfoAllSet: the port is in range and neither text holds a space.
// The folder has no leading slash because the writer adds it, and the null link makes this a list
// of one.
VEXO_VHOST g_host = {VEXO_VHOST_HTTP, 8080, const_cast<char *>("www.box"), const_cast<char *>("Web/site"), nullptr};

// Builds a user record for the samples that store one. It runs inside the walked call, so its own
// allocation can be the one that fails; the caller gets whatever u then holds, which starts as
// null, and releases it with VEXOUserFree.
VEXOUSER *sample_user(const char *name, uint32_t uid)
{
	VEXOUSER *u = nullptr;
	VEXOUserAlloc(&u, name, "", uid, 100, "desc", "", "", -1, 0, "m@x");
	return u;
}

// Each row pairs an exported symbol, mangled for C++ functions, with a sample that returns true
// when the call failed. An empty sample lists the symbol without calling it. A sample is run
// repeatedly with a different allocation failing, so it has to work again on the state its last
// run left, or restore that state first.
std::vector<Sample> table()
{
	return {
		{"VLIBCStrJoin", [] {
			 char *out = nullptr;
			 return VLIBCStrJoin(g_list, ",", &out) == -1;
		 }},
		{"VEXOMountVolAllEnum", [] { return VEXOMountVolAllEnum(nullptr, VEXO_VOL_LOC_INTERNAL, 0) == nullptr; }},
		{"VEXOVolumeSupportLocGet", [] { return VEXOVolumeSupportLocGet() == -1; }},
		{"SzBase64EncodeBuffer", [] { return SzBase64EncodeBuffer("abc", 3) == nullptr; }},
		{"VEXOFileCopy", [] { return VEXOFileCopy("/run/vexostorage/volumetab", "/tmp/copy") == -1; }},
		{"VLIBCFileGetKeys", [] {
			 VLIBSZHASH *hash = nullptr;
			 // The separator matches the "=" used in the laid file.
			 return VLIBCFileGetKeys("/tmp/keys.conf", "=", &hash) == -1;
		 }},
		{"VEXOMountVolInfoSearch", [] {
			 // Location 0 leaves the mount point as the only criterion.
			 const VEXOMOUNTVOL_CRITERIA c = {"/volume1", 0};
			 // A null third argument asks only whether there is a match.
			 return VEXOMountVolInfoSearch(g_volumes, &c, nullptr) == -1;
		 }},
		{"VEXOMountVolInfoCount", [] { return VEXOMountVolInfoCount(g_volumes, 0) == -1; }},
		{"VEXOUnitTrans", [] { return VEXOUnitTrans(1048576, 1) < 0; }},
		{"VLIBCDListAlloc", [] { return VLIBCDListAlloc(copy_text, std::free) == nullptr; }},
		{"VLIBCDListAppend", [] { return VLIBCDListAppend(g_dlist, "rule") == -1; }},
		{"VLIBCDListForEach", [] { return VLIBCDListForEach(g_dlist, [](void *, void *) { return 0; }, nullptr) == -1; }},
		{"VLIBCDListFree", [] {
			 VLIBCDListFree(g_dlist);
			 return false;
		 }},
		{"VLIBCMResultAlloc", [] { return VLIBCMResultAlloc() == nullptr; }},
		{"VLIBCMResultSet", [] { return VLIBCMResultSet(g_result, "guest", 1) == -1; }},
		{"VLIBCMResultGet", [] {
			 int code = 0;
			 return VLIBCMResultGet(g_result, "guest", &code) == -1;
		 }},
		{"VLIBCMResultFree", [] {
			 VLIBCMResultFree(g_result);
			 return false;
		 }},
		{"VEXOServiceSettingGet", [] {
			 // The record starts zeroed, so it holds no stray values if the call fails before
			 // filling it.
			 VEXO_SERVICE_SETTING s{};
			 return VEXOServiceSettingGet(3, &s) == -1;
		 }},
		{"VEXOServiceNewVolumeDecide", [] {
			 VEXO_SERVICE_SETTING s{};
			 // The size goes along with the buffer, so the callee can keep the path within it.
			 char path[52];
			 return VEXOServiceNewVolumeDecide(&s, path, sizeof path) == -1;
		 }},
		{"VEXOServiceSet", [] { return VEXOServiceSet(3, "/volume1") == -1; }},
		{"VLIBServiceShareRegister", [] { return VLIBServiceShareRegister("rsyncd", "NetBackup") == -1; }},
		{"VLIBServiceShareUnregister", [] { return VLIBServiceShareUnregister("rsyncd", "NetBackup") == -1; }},
		{"VEXOServiceVolumeRegister", [] {
			 const VOLUME_PATH_INFO_EX v = {"/volumeUSB1/usbshare", 4};
			 return VEXOServiceVolumeRegister("netbkp", &v, 0, 4) == -1;
		 }},
		{"VEXOServiceVolumeUnregister", [] { return VEXOServiceVolumeUnregister("netbkp", 0) == -1; }},
		{"VEXONetBkpEnable", [] { return VEXONetBkpEnable(NETBKP_ENABLE) == -1; }},
		{"VEXONetBkpIsEnabled", {}},
		{"_ZN8WebUtils14IsPortConflictEPKcii", {}},
		{"VEXOLogFilePathGet", [] {
			 char path[64];
			 return VEXOLogFilePathGet(5, path, sizeof path) == -1;
		 }},
		{"VEXOLogGet1", [] { return VEXOLogGet1(5, "/tmp/log.out", "enu") == -1; }},
		{"VEXOLogConvertTime1", [] {
			 char text[32];
			 // Time 0 is the start of the Unix epoch, a fixed input that doesn't depend on the
			 // clock.
			 return VEXOLogConvertTime1(0, text, sizeof text) == -1;
		 }},
		{"VEXOUserEnum", [] {
			 VLIBSZLIST *l = VLIBCSzListAlloc(512);
			 // The outcome is kept in a variable so the list can be freed before returning,
			 // whether the call failed or not. Other samples that own an object follow the same
			 // pattern.
			 const bool failed = VEXOUserEnum(&l, 1) == -1;
			 VLIBCSzListFree(l);
			 return failed;
		 }},
		{"VEXOUserGetLocal", [] {
			 VEXOUSER *u = nullptr;
			 // The laid account is "admin"; the capitals ask for it in another case.
			 const bool failed = VEXOUserGetLocal("ADMIN", &u) == -1;
			 VEXOUserFree(u);
			 return failed;
		 }},
		{"VEXOUserGetLocalByUID", [] {
			 VEXOUSER *u = nullptr;
			 const bool failed = VEXOUserGetLocalByUID(1024, &u) == -1;
			 VEXOUserFree(u);
			 return failed;
		 }},
		{"VEXOUserGetUGID", [] {
			 uint32_t uid = 0, gid = 0;
			 return VEXOUserGetUGID("admin", &uid, &gid) == -1;
		 }},
		{"VEXOUserSet", [] {
			 VEXOUSER *u = sample_user("admin", 1024);
			 // The old names and the new records are parallel arrays, and the 1 passed with them
			 // is their length.
			 const char *old[] = {"admin"};
			 const int rc = VEXOUserSet(old, &u, 1, nullptr);
			 VEXOUserFree(u);
			 // Any result but 0 counts as a failure here, not just -1.
			 return rc != 0;
		 }},
		{"VEXOUserIsReservedLocalUid", [] { return VEXOUserIsReservedLocalUid(5) != 1; }},
		{"VLIBUserImportPasswd", [] {
			 VEXOUSER *u = sample_user("admin", 1024);
			 char hash[] = "$6$x$y", lm[] = "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", nt[] = "0123456789ABCDEF0123456789ABCDEF";
			 // The three kinds of hash are passed as parallel arrays, one entry for each user
			 // record.
			 char *p[] = {hash}, *l[] = {lm}, *n[] = {nt};
			 const bool failed = VLIBUserImportPasswd(&u, p, l, n, 1) == -1;
			 VEXOUserFree(u);
			 return failed;
		 }},
		{"VLIBUserSmbPasswdGet", [] {
			 char lm[33], nt[33];
			 // 33 bytes hold the 32 characters of a hash and the NUL.
			 return VLIBUserSmbPasswdGet("admin", lm, 33, nt, 33) == -1;
		 }},
		{"VLIBUserNumRemained", [] { return VLIBUserNumRemained() == -1; }},
		{"VEXOGroupEnum", [] {
			 VLIBSZLIST *l = VLIBCSzListAlloc(512);
			 const bool failed = VEXOGroupEnum(&l, 1) == -1;
			 VLIBCSzListFree(l);
			 return failed;
		 }},
		{"VEXOGroupGet", [] {
			 VEXOGROUP *g = nullptr;
			 const bool failed = VEXOGroupGet("users", &g) == -1;
			 VEXOGroupFree(g);
			 return failed;
		 }},
		{"VEXOGroupGetLocal", [] {
			 VEXOGROUP *g = nullptr;
			 const bool failed = VEXOGroupGetLocal("users", &g) == -1;
			 VEXOGroupFree(g);
			 return failed;
		 }},
		{"VEXOGroupGetLocalByGID", [] {
			 VEXOGROUP *g = nullptr;
			 const bool failed = VEXOGroupGetLocalByGID(101, &g) == -1;
			 VEXOGroupFree(g);
			 return failed;
		 }},
		{"VEXOGroupGetByGID", [] {
			 VEXOGROUP *g = nullptr;
			 const bool failed = VEXOGroupGetByGID(100, &g) == -1;
			 VEXOGroupFree(g);
			 return failed;
		 }},
		{"VEXOGroupGetGID", [] {
			 uint32_t gid = 0;
			 return VEXOGroupGetGID("users", &gid) == -1;
		 }},
		{"VEXOGroupSet", [] {
			 char name[] = "users", member[] = "admin";
			 // The member array ends with a null pointer, which is how in_group() finds its end,
			 // and the count stands beside it in the record.
			 char *members[] = {member, nullptr};
			 const VEXOGROUP g = {name, 100, members, 1};
			 return VEXOGroupSet("users", &g) == -1;
		 }},
		{"VEXOGroupDescGet", [] {
			 char *d = nullptr;
			 int cb = 0;
			 const bool failed = VEXOGroupDescGet("users", &d, &cb, 1) == -1;
			 // The description is allocated by the callee and owned by the sample. Freeing the
			 // initial null does nothing.
			 std::free(d);
			 return failed;
		 }},
		{"VEXOGroupDescSet", [] { return VEXOGroupDescSet("users", "Everyone") == -1; }},
		{"VEXOGroupTotalNum", [] { return VEXOGroupTotalNum(1) == -1; }},
		{"VEXOGroupIsReservedLocalGid", [] { return VEXOGroupIsReservedLocalGid(5) != 1; }},
		{"VEXOGroupFree", [] {
			 // Freeing null must be harmless. The function returns nothing, so the sample has no
			 // failure to report.
			 VEXOGroupFree(nullptr);
			 return false;
		 }},
		{"VLIBNetService", [] {
			 VLIB_NET_SERVICE_RESULT r{};
			 return VLIBNetService(0x7C7ED7FD, VLIB_NET_SERVICE_ACTION_STOP, &r) == -1;
		 }},
		{"VLIBServiceTypePauseByReason", [] { return VLIBServiceTypePauseByReason(16, "why") == -1; }},
		{"VLIBServiceTypeResumeByReason", [] { return VLIBServiceTypeResumeByReason(16, "why") == -1; }},
		{"VEXOVexologd", [] { return VEXOVexologd(0) == -1; }},
		{"VLIBPortRangeExport", [] {
			 // Two entries on the stack, chained by hand, since the first can't point to the
			 // second until both exist. The 2 in r is the length of that chain.
			 VEXO_SERVICE_CONF_PORT a{0, 0, 0, 80, 80, nullptr}, b{0, 1, 0, 81, 90, nullptr};
			 a.next = &b;
			 VLIB_PORT_RANGE r{2, &a};
			 char *out = nullptr;
			 const bool failed = VLIBPortRangeExport(&r, &out) == -1;
			 // Runs on both outcomes; out is still null if the call gave no text.
			 std::free(out);
			 return failed;
		 }},
		{"VEXOShareCreate", [] {
			 ::unlink("/usr/vexo/etc/vexoshare.db");
			 // The database is removed just before the call, because the share left by the fixture
			 // or by an earlier run would otherwise be there already.
			 return VEXOShareCreate(&g_share) == -1;
		 }},
		{"VEXOShareRename", [] {
			 // An earlier run may have renamed the share, and the row above removes the database,
			 // so the laid copy goes back first. copy_raw is used since it allocates nothing of
			 // its own.
			 copy_raw("/tmp/shares.db", "/usr/vexo/etc/vexoshare.db");
			 return VEXOShareRename("walk", "walked") == -1;
		 }},
		{"VEXOShareDefaultGet", [] {
			 const VEXOSHARE_DEFAULT d = {"new", "/volume1/new"};
			 VEXOSHARE *s = nullptr;
			 const bool failed = VEXOShareDefaultGet(&d, &s) == -1;
			 VEXOShareFree(s);
			 return failed;
		 }},
		{"VLIBShareIsEncryptionSet", [] {
			 // A copy of the record keeps changes to its fields out of g_share, though both still
			 // point to the same texts.
			 VEXOSHARE s = g_share;
			 return VLIBShareIsEncryptionSet(&s, 1) == -1;
		 }},
		{"VEXOShareDefaultAclSet", [] { return VEXOShareDefaultAclSet(&g_share) == -1; }},
		{"VEXOShareEncShareUnmount", [] {
			 // The rename sample may have left the share under another name, so the database is
			 // put back here as well.
			 copy_raw("/tmp/shares.db", "/usr/vexo/etc/vexoshare.db");
			 return VEXOShareEncShareUnmount("walk", 0) == -1;
		 }},
		{"VEXOShareEncKeyFileGet", [] {
			 char buf[4096];
			 return VEXOShareEncKeyFileGet(&g_share, buf, sizeof buf) == -1;
		 }},
		{"VEXOShareEncAutoKeyFileGet", [] {
			 char buf[4096];
			 return VEXOShareEncAutoKeyFileGet(&g_share, buf, sizeof buf) == -1;
		 }},
		{"VEXOShareEncKeyFileImport", [] { return VEXOShareEncKeyFileImport("/tmp/key", 1, &g_share) == -1; }},
		{"VEXOFSHasMountPointType", [] { return VEXOFSHasMountPointType("/volume1/walk", 0x20) == -1; }},
		{"VEXONFSRuleExtGet", [] {
			 NFS_RULE_EXT *r = nullptr;
			 const bool failed = VEXONFSRuleExtGet("/etc/exports", "/volume1/walk", &r) == -1;
			 VEXONFSRuleExtFree(r);
			 return failed;
		 }},
		{"VEXONFSRuleExtFree", {}},
		{"VEXONFSRuleExtSetAll", [] {
			 // A rule with a single option. Zeroed records leave the other settings off and the
			 // links null, so the chain ends there.
			 NFS_OPTION_EXTEND o{};
			 std::strcpy(o.szHost, "10.0.0.2");
			 o.sys = 1;
			 NFS_RULE_EXT r{};
			 r.pOptions = &o;
			 return VEXONFSRuleExtSetAll("/volume1/walk", &r) == -1;
		 }},
		{"VEXOSMBAdvConfGet", [] {
			 // Left unset because the call is meant to fill it; the sample looks only at the
			 // result.
			 VEXOSMBADVCONF c;
			 return VEXOSMBAdvConfGet(&c) == -1;
		 }},
		{"VEXOSMBAdvConfSet", [] {
			 VEXOSMBADVCONF c{};
			 c.bFollowSymlinks = 1;
			 return VEXOSMBAdvConfSet(&c, VEXO_SMB_ADV_FILE_SERVICE) == -1;
		 }},
		{"VEXOWinsGet", [] {
			 char buf[64];
			 return VEXOWinsGet(buf, sizeof buf) == -1;
		 }},
		{"VEXOWinsSet", [] { return VEXOWinsSet("10.0.0.2") == -1; }},
		{"VEXOWinsSetSectionKey", [] { return VEXOWinsSetSectionKey("global", "local master", "no") == -1; }},
		{"VEXOWinGetWbinfoAuthUser", [] {
			 // Each of the three texts has its own buffer and is passed with its own size.
			 char d[128], u[1024], p[1024];
			 return VEXOWinGetWbinfoAuthUser(d, sizeof d, u, sizeof u, p, sizeof p) == -1;
		 }},
		{"VEXOWinIsEnableTrustDomain", [] { return VEXOWinIsEnableTrustDomain() == 0; }},
		{"VEXOWinSetTrustDomain", [] { return VEXOWinSetTrustDomain(0) == -1; }},
		{"VEXOWorkgroupSet", [] { return VEXOWorkgroupSet("OFFICE") == -1; }},
		{"VEXOSetDomainConfig", [] { return VEXOSetDomainConfig(0) == -1; }},
		{"VEXOGroupAddDomainAdminGroup", [] { return VEXOGroupAddDomainAdminGroup() == -1; }},
		{"VEXOLDAPIsSMBSupportEnable", {}}, // 0 on any failure
		{"VEXOLDAPInfoGetFromConf", [] {
			 char buf[64];
			 return VEXOLDAPInfoGetFromConf(VEXO_LDAP_CONF, "uri", buf, sizeof buf) == -1;
		 }},
		{"VEXOLDAPNslcdProfileGet", [] {
			 VLIBSZHASH *f = VLIBCSzHashAlloc(16), *m = VLIBCSzHashAlloc(16);
			 // The null tests come first, so a hash that couldn't be allocated counts as the
			 // failure and the call is skipped.
			 const bool failed = !f || !m || VEXOLDAPNslcdProfileGet(VEXO_LDAP_CONF, &f, &m) == -1;
			 VLIBCSzHashFree(f);
			 VLIBCSzHashFree(m);
			 return failed;
		 }},
		{"VEXOLDAPNslcdProfileSet", [] {
			 VLIBSZHASH *f = VLIBCSzHashAlloc(16);
			 // A failed insert also counts, because it is an allocation in the walk like those
			 // inside the call. Only filters are given; the maps are null.
			 const bool failed = !f || VLIBCSzHashSetValue(&f, "group", "(gid=*)") < 0 ||
					     VEXOLDAPNslcdProfileSet(VEXO_LDAP_CONF, f, nullptr) == -1;
			 VLIBCSzHashFree(f);
			 return failed;
		 }},
		{"VEXOLDAPNslcdConfSetOne", [] { return VEXOLDAPNslcdConfSetOne("uidmap_min", "0", 0) == -1; }},
		{"VEXOLDAPSecretGet", [] {
			 char buf[64];
			 return VEXOLDAPSecretGet(buf, sizeof buf) == -1;
		 }},
		{"VEXOLDAPSSLToType", [] { return VEXOLDAPSSLToType("yes") == -1; }},
		{"VEXOLDAPClientCheckBindInfo", [] {
			 VEXOLDAPBIND b{};
			 b.szServer = "dir";
			 b.szBaseDN = "dc=x";
			 b.szBindDN = "";
			 b.szPassword = "";
			 return VEXOLDAPClientCheckBindInfo(&b) == -1;
		 }},
		{"VEXOLDAPBrowserCheckServerType", [] {
			 VEXOLDAPBIND b{};
			 return VEXOLDAPBrowserCheckServerType(&b) == -1;
		 }},
		{"VEXOLDAPBind", [] { return VEXOLDAPBind("no", "dir", "dc=x", "cn=a", "pw") == -1; }},
		{"VEXOLDAPUnBind", [] { return VEXOLDAPUnBind() == -1; }},
		{"VEXOLDAPSetSMBSupportLdapsam", [] { return VEXOLDAPSetSMBSupportLdapsam() == -1; }},
		{"VEXOLDAPSetSMBSupportPAM", [] { return VEXOLDAPSetSMBSupportPAM() == -1; }},
		{"VEXOLDAPSetSMBSupportDisable", [] { return VEXOLDAPSetSMBSupportDisable() == -1; }},
		{"VEXOBandwidthConfGetByID", [] {
			 VEXOBANDWIDTHCONF c;
			 return VEXOBandwidthConfGetByID(VEXO_BANDWIDTH_USER, 1026, VEXO_BANDWIDTH_FTP, &c) == -1;
		 }},
		{"VEXOBandwidthConfSetByID", [] {
			 VEXOBANDWIDTHCONF c{};
			 // User 1026 is the same one that the get sample above asks for, with the same kind
			 // and protocol.
			 c.id = 1026;
			 c.kind = VEXO_BANDWIDTH_USER;
			 c.protocol = VEXO_BANDWIDTH_FTP;
			 c.state = 1;
			 return VEXOBandwidthConfSetByID(&c) == -1;
		 }},
		{"VEXOSupportQUOTA", {}}, // 0 on any failure
		{"VEXOQuotaGet", [] {
			 VEXOQUOTA q;
			 return VEXOQuotaGet("amy", "/dev/md2", &q, 1) == -1;
		 }},
		{"VEXOQuotaSet", [] {
			 VEXOQUOTA q{};
			 q.limit = 10;
			 return VEXOQuotaSet("amy", "/dev/md2", &q, 1) == -1;
		 }},
		{"VexoDarEnumProfile", [] {
			 VLIBSZLIST *l = VLIBCSzListAlloc(64);
			 const bool failed = VexoDarEnumProfile(&l, 1) == -1;
			 VLIBCSzListFree(l);
			 return failed;
		 }},
		{"VexoDarProfileToJson", {}}, // reads the file the save below writes
		{"VexoDarProfileSaveByJson", [] { return VexoDarProfileSaveByJson("weekly", "{\"a\":\"1\"}") == -1; }},
		{"VLIBAppPrivRuleAlloc", [] {
			 VLIBAPPPRIV_RULE *r = VLIBAppPrivRuleAlloc();
			 VLIBAppPrivRuleFree(r);
			 return r == nullptr;
		 }},
		{"VLIBAppPrivRuleFree", {}},
		{"VLIBAppPrivDListAlloc", [] {
			 VLIBCDLIST *l = VLIBAppPrivDListAlloc();
			 VLIBCDListFree(l);
			 return l == nullptr;
		 }},
		{"VLIBAppPrivRuleList", [] {
			 VLIBCDLIST *l = VLIBAppPrivDListAlloc();
			 // Without a list there is nothing to fill, so a failed list allocation ends the
			 // sample as a failure.
			 const bool failed = !l || VLIBAppPrivRuleList(l) == -1;
			 VLIBCDListFree(l);
			 return failed;
		 }},
		{"VLIBAppPrivRuleDefaultGet", {}}, // the same reader as the list
		{"VLIBAppPrivRuleSet", [] { return VLIBAppPrivRuleSet(g_rules) == -1; }},
		{"VLIBAppPrivRuleDel", {}}, // the same table rewrite as the set
		{"VLIBAppPrivUserDel", {}}, // an account lookup, walked in the SDK, then the rewrite
		{"VLIBAppPrivGroupDel", {}},
		{"VLIBUserPrivilegeExist", {}}, // 0 on any failure
		{"VLIBUserPrivilegeGet", {}},   // as the default list
		{"VLIBUserPrivilegeGetDefault", [] {
			 VLIBSZLIST *l = VLIBUserPrivilegeGetDefault();
			 VLIBCSzListFree(l);
			 return l == nullptr;
		 }},
		{"VLIBUserPrivilegeConvertOld", [] {
			 VLIBSZLIST *l = VLIBUserPrivilegeConvertOld(11);
			 VLIBCSzListFree(l);
			 return l == nullptr;
		 }},
		{"VEXOSchedTaskListGet", [] {
			 VEXO_SCHED_TASK *list = nullptr;
			 const bool failed = VEXOSchedTaskListGet(&list, nullptr) == -1;
			 // Takes the address of the pointer, unlike the other free calls here.
			 VEXOSchedTaskListFree(&list);
			 return failed;
		 }},
		{"VEXOSchedTaskNext", {}},
		{"VEXOSchedTaskIsBuildInApp", {}},
		{"VEXOSchedTaskConvertToJson", [] {
			 static VEXO_SCHED_TASK task;
			 // Static, which keeps 64 KiB off the stack; the task beside it is zeroed for the same
			 // reason that statics are, without a call.
			 static char buf[65536];
			 return VEXOSchedTaskConvertToJson(&task, buf, sizeof buf) == -1;
		 }},
		{"VEXOSchedTaskConvertToJsonById", {}}, // looks a task up; covered through the list
		{"VEXOSchedTaskSaveFromJson", {}},      // stores through the scheduler, walked there
		{"VEXOSchedTaskRemove", [] { return VEXOSchedTaskRemove(99, 0) == -1; }},
		{"VEXOAFPTimeMachineGet", [] {
			 char buf[492];
			 return VEXOAFPTimeMachineGet(buf, sizeof buf) == -1;
		 }},
		{"VEXOUISetAFP", [] { return VEXOUISetAFP(1, "tm", 0) == -1; }},
		{"VEXONFSConfGet", [] {
			 VEXONFS_CONF c;
			 return VEXONFSConfGet(&c) == -1;
		 }},
		{"VEXONFSConfSet", [] {
			 VEXONFS_CONF c{};
			 return VEXONFSConfSet(&c) == -1;
		 }},
		{"VEXONFSIDMapGet", [] {
			 VEXONFS_IDMAP *m = VEXONFSIDMapGet();
			 VEXONFSIDMapFree(m);
			 return m == nullptr;
		 }},
		{"VEXONFSIDMapSet", [] {
			 VEXONFS_IDMAP *m = VEXONFSIDMapGet();
			 // Writes back the map just read, so the write has valid content; a failed read counts
			 // as the failure.
			 const bool failed = !m || VEXONFSIDMapSet("/etc/idmapd.conf", m) == -1;
			 VEXONFSIDMapFree(m);
			 return failed;
		 }},
		{"VEXONFSIDMapFree", nullptr},
		{"VEXONFSSupportKerberos", [] { return VEXONFSSupportKerberos() != 1; }},
		{"VEXONFSKeytabImport", [] { return VEXONFSKeytabImport("/tmp/keytab") == -1; }},
		{"VEXONFSKeytabRemove", [] { return VEXONFSKeytabRemove() == -1; }},
		{"VEXOHomeDisable", [] { return VEXOHomeDisable() == -1; }},
		{"VEXOUserHomeEnable", [] { return VEXOUserHomeEnable("/volume1", 0) == -1; }},
		{"VEXOUpdateDomainUserHome", [] { return VEXOUpdateDomainUserHome(1) == -1; }},
		{"VEXOUpdateLdapUserHome", [] { return VEXOUpdateLdapUserHome(0) == -1; }},
		{"VEXORecycleHomeShareStatusGet", [] { return VEXORecycleHomeShareStatusGet() == -1; }},
		{"VLIBUserPasswordRuleSet", [] {
			 const VEXO_PASSWD_RULE r = {1, 1, 1, 1, 1, 1, 8};
			 return VLIBUserPasswordRuleSet(&r) == -1;
		 }},
		{"VEXOShareTmpPathGet", [] {
			 // "/volume1/@tmp" and its NUL take 14 bytes, so the size check passes and the walk
			 // reaches the folder steps.
			 char buf[64];
			 return VEXOShareTmpPathGet("/volume1", buf, sizeof buf) == -1;
		 }},
		// ProcessPrivilege: the journal line is all that allocates
		{"_ZN16ProcessPrivilege6BeRootEv", [] {
			 ProcessPrivilege p;
			 // The result is a bool, so the sample turns it round: true from a sample means
			 // failure.
			 return !p.BeRoot();
		 }},
		{"_ZN16ProcessPrivilege6BeUserEj", [] {
			 ProcessPrivilege p;
			 return !p.BeUser(1026);
		 }},
		{"_ZN16ProcessPrivilege9ActingUidEv", {}},
		{"VLIBUserInfoEnumBySubstr", [] {
			 // The callback captures nothing, so it converts to a plain function pointer, and it
			 // allocates nothing itself.
			 return VLIBUserInfoEnumBySubstr(11, 0, 0, -1, "a", 1, [](const VLIB_ACCOUNT_INFO *, void *) { return 0; },
							 nullptr) == -1;
		 }},
		{"VLIBGroupInfoEnumBySubstr", [] {
			 return VLIBGroupInfoEnumBySubstr(11, 0, 0, -1, "", 1, [](const VLIB_ACCOUNT_INFO *, void *) { return 0; },
							  nullptr) == -1;
		 }},
		{"_ZN15UserInfoFromUid6UidSetEj", [] { return !UserInfoFromUid().UidSet(1024); }},
		{"_ZN16GroupInfoFromGid6GidSetEj", [] { return !GroupInfoFromGid().GidSet(100); }},
		{"VEXOFSIsImageFS", [] { return VEXOFSIsImageFS(VEXO_FSTYPE_ISO9660) == 0; }},
		{"VEXOFSIsRemoteFS", [] { return VEXOFSIsRemoteFS(VEXO_FSTYPE_CIFS) == 0; }},
		// a daily task: the result is made only once its text and JSON were allocated
		{"_Z35VEXOSchedTaskConvertToJson_ScheduleRK21_tag_vexo_sched_task_RN4Json5ValueE", [] {
			 Json::Value out;
			 return !VEXOSchedTaskConvertToJson_Schedule(g_sched, out);
		 }},
		{"_Z37VEXOSchedTaskConvertFromJson_ScheduleRKN4Json5ValueER21_tag_vexo_sched_task_", [] {
			 return !VEXOSchedTaskConvertFromJson_Schedule(g_sched_json, g_sched_out);
		 }},
		{"_Z31VEXOSchedTaskGetNextTriggerTimeB5cxx11RK21_tag_vexo_sched_task_",
		 [] { return VEXOSchedTaskGetNextTriggerTime(g_sched).empty(); }},
		{"_ZN16ProcessPrivilegeC1Ev", {}},
		{"_ZN16ProcessPrivilegeC2Ev", {}},
		{"_ZN16ProcessPrivilegeD1Ev", {}},
		{"_ZN16ProcessPrivilegeD2Ev", {}},
		{"VEXOFTPConfGet", [] {
			 VEXO_FTP_CONF c{};
			 return VEXOFTPConfGet(&c) == -1;
		 }},
		{"VEXOFTPConfSet", [] {
			 VEXO_FTP_CONF c{};
			 std::strcpy(c.szPort, "21");
			 c.isChroot = 1;
			 return VEXOFTPConfSet(&c) == -1;
		 }},
		{"VEXOSFTPConfigGet", [] {
			 // Zeroed first, because the free below also runs after a failed call and must then
			 // find no stray pointers.
			 VEXO_SFTP_CONF c{};
			 const bool failed = VEXOSFTPConfigGet(1, &c) == -1;
			 VEXOSFTPConfigFree(&c);
			 return failed;
		 }},
		{"VEXOSFTPConfigFree", {}},
		{"VEXOSFTPConfigSet", [] { return VEXOSFTPConfigSet(1, 2222) == -1; }},
		{"VEXOFTPTimeOutGet", [] { return VEXOFTPTimeOutGet() == -1; }},
		{"VEXOFTPTimeOutSet", [] { return VEXOFTPTimeOutSet(300) == -1; }},
		{"VEXOFTPFIPSEnabledGet", [] { return VEXOFTPFIPSEnabledGet() == -1; }},
		{"VEXOFTPFIPSEnabledSet", [] { return VEXOFTPFIPSEnabledSet(1) == -1; }},
		{"VEXOFTPASCIIEnabledGet", [] { return VEXOFTPASCIIEnabledGet() == -1; }},
		{"VEXOFTPASCIIEnabledSet", [] { return VEXOFTPASCIIEnabledSet(1) == -1; }},
		{"VEXOFTPUmaskEnabledGet", [] { return VEXOFTPUmaskEnabledGet() == -1; }},
		{"VEXOFTPUmaskEnabledSet", [] { return VEXOFTPUmaskEnabledSet(0) == -1; }},
		{"VEXOFTPUseUTF8Get", [] { return VEXOFTPUseUTF8Get() == -1; }},
		{"VEXOFTPUseUTF8Set", [] { return VEXOFTPUseUTF8Set(1) == -1; }},
		{"VEXOFTPChrootRuleEnum", [] {
			 VLIBSZLIST *l = VLIBCSzListAlloc(512);
			 const bool failed = !l || VEXOFTPChrootRuleEnum(&l) == -1;
			 VLIBCSzListFree(l);
			 return failed;
		 }},
		{"VEXOFTPChrootRuleParse", {}},
		{"VEXOFTPChrootRuleSave", [] {
			 VLIBSZLIST *l = VLIBCSzListAlloc(512);
			 // The steps run in order and stop at the first failure, so the save sees only a
			 // complete list. The list is freed either way.
			 const bool failed = !l || VLIBCSzListPush(&l, "1:1030:/home") < 0 || VEXOFTPChrootRuleSave(l) == -1;
			 VLIBCSzListFree(l);
			 return failed;
		 }},
		{"VEXOUISetFTPChrootList", [] { return VEXOUISetFTPChrootList("amy,bob") == -1; }},
		{"VEXOUISetS2S", [] { return VEXOUISetS2S(1, "id", "peer") == -1; }},
		{"VEXOBandwidthGlobalConfGet", [] {
			 VEXO_BANDWIDTH_GLOBAL b{};
			 return VEXOBandwidthGlobalConfGet(VEXO_BANDWIDTH_FTP, &b) == -1;
		 }},
		{"VEXOBandwidthGlobalConfSet", [] {
			 VEXO_BANDWIDTH_GLOBAL b{};
			 b.protocol = VEXO_BANDWIDTH_RSYNC;
			 std::strcpy(b.szPlan, "AAAA");
			 return VEXOBandwidthGlobalConfSet(&b) == -1;
		 }},
		{"VEXOFwRuleHup", [] { return VEXOFwRuleHup() == -1; }},
		{"VEXOHostariumStart", [] { return VEXOHostariumStart() == -1; }},
		{"VEXOHostariumStop", [] { return VEXOHostariumStop() == -1; }},
		{"VEXOHttpConfigSet", [] { return VEXOHttpConfigSet(1) == -1; }},
		{"VEXOHttpPortSet", [] { return VEXOHttpPortSet("8080") == -1; }},
		{"VEXOHttpsPortSet", [] { return VEXOHttpsPortSet("8443") == -1; }},
		{"VEXOHTTPSWebSet", [] { return VEXOHTTPSWebSet(1) == -1; }},
		{"VEXOVHostInfoAllSet", [] { return VEXOVHostInfoAllSet(&g_host, 1) == -1; }},
		{"VEXOSpaceBuildFileGet", [] {
			 // Starts as null, so the free below has a defined value even when the call gave no
			 // object.
			 VEXO_SPACE_BUILD_FILE *obj = nullptr;
			 const bool failed = VEXOSpaceBuildFileGet(&obj) == -1;
			 VEXOSpaceBuildFileObjFree(obj);
			 return failed;
		 }},
		{"VEXOSpaceBuildFileObjFree", {}},
		{"_ZN8Protocol11DebugHelper11DebugEnableERNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE", [] {
			 // "no" either way: it reports no failure of its own
			 std::string text;
			 Protocol::DebugHelper::DebugEnable(text);
			 return false;
		 }},
		{"VEXOSysNotifySendNotifiction", [] {
			 VLIBSZHASH *h = VLIBCSzHashAlloc(512);
			 // The hash is built inside the walk, so its creation and its insert can each be the
			 // allocation that fails; both count as a failure.
			 const bool failed = !h || VLIBCSzHashSetValue(&h, "%HOSTNAME%", "vexo") < 0 ||
					     VEXOSysNotifySendNotifiction("LocalRecoverFinishedMultiVersion", h) == -1;
			 VLIBCSzHashFree(h);
			 return failed;
		 }},
		{"VLIBShareIsExist", [] {
			 // Puts the laid database back, since earlier rows may have renamed the share or
			 // created a new database.
			 copy_raw("/tmp/shares.db", "/usr/vexo/etc/vexoshare.db");
			 int exists = 0;
			 return VLIBShareIsExist("walk", &exists) == -1;
		 }},
		{"_ZN15VEXOPackageTool11PMSLockFileEPKcb", {}},
		{"_ZN15VEXOPackageTool13PMSUnlockFileEi", {}},
		// host discovery, the file manager's library and the interface's texts
		{"VEXOFHOSTDumpHost", [] { return VEXOFHOSTDumpHost() == -1; }},
		{"VEXOFHOSTGet2Hash", [] {
			 VLIBSZHASH *h = VLIBCSzHashAlloc(512);
			 const bool failed = !h || VEXOFHOSTGet2Hash(&h) == -1;
			 VLIBCSzHashFree(h);
			 return failed;
		 }},
		{"VEXOShareIsShareRecycle", {}},
		// the file manager's library reports through its own error (WfmLibGetErr), not the
		// error state: its calls are not walked
		{"_Z14WfmFullPathGetRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERS4_S6_", {}},
		{"_Z12WfmCheckPathRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE", {}},
		{"_Z16WfmLibEnumSubDirRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERSt6vectorIS4_SaIS4_EE", {}},
		{"_Z12WfmLibGetErrv", {}},
		{"_ZN8WebUtils10EncodeHtmlERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEb", {}},
		{"_ZN6Volume20ToUIUsbSataVolumeStrERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE", {}},
	};
}

// How the walk handles the library's error: read it, reset it to 0, and the value expected after a
// failed allocation. Without the reset, an error from one call could pass for that of the next.
const testkit::alloc_walk::ErrorState kError{VLIBCErrGet, [] { VLIBCErrSet(0); }, VLIBC_ERR_NO_MEMORY};

// Ties the parts together: the library whose exports need rows, the table, the fixture and the
// error state.
TESTKIT_ALLOC_WALK_TESTS(OsGuard, VEXOOS_LIBRARY, table, lay_fixture, kError);

} // namespace

} // namespace vexo::test::platform
