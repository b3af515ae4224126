// No exception leaves the engine through libbackupapi's C interface: every engine function
// the module exports has a row, and each sample call, with its first, second, ... allocation
// failing, returns its failure value with the no-memory error (or succeeds) instead of ending
// the process. The web API's handlers have rows without calls here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testkit/alloc_walk_tests.hpp"
#include "testkit/tempdir.hpp"
#include "vexobackup/appbkp.h"
#include "vexobackup/confbkp_account.h"
#include "vexobackup/confbkp_coreservice.h"
#include "vexobackup/confbkp_fileservice.h"
#include "vexobackup/confbkp_domain.h"
#include "vexobackup/confbkp.h"
#include "vexobackup/confbkp_export.h"
#include "vexobackup/confbkp_import.h"
#include "vexobackup/confbkp_netservice.h"
#include "vexobackup/confbkp_share.h"
#include "vexobackup/confbkp_service.h"
#include "vexobackup/confbkp_sql.h"
#include "vexobackup/confbkp_util.h"
#include "vexocore/base64.h"
#include "vexocore/cipher.h"
#include "vexocore/error.h"

namespace vexo::test::backup {

namespace {

using testkit::alloc_walk::Sample;

// The folder and database that the fixture fills and the samples reopen by path. kDb has to stay
// inside kDir: the V3 samples are given just the folder, while VEXOConfbkpOpen takes both.
const char kDir[] = "/tmp/walk/ConfigBkp";
const char kDb[] = "/tmp/walk/ConfigBkp/_Vexo_ConfBkp.db";

// Made before any allocation fails.
VEXO_CONFBKP *g_ctx;
// These globals are shared input for the samples. A sample that changes one of them, as the
// SQLCmdListPush row does when it adds to g_list, affects just its own child process, so the rows
// need no cleanup between them and do not depend on their order in the table.
SQLCMD_LIST *g_list;
VLIBSZLIST *g_selection;
VLIBSZLIST *g_taken;
VLIBSZLIST *g_shares;
char *g_text;

// The order matters here: the database is made first, then opened, and the rows go in through the
// open context. The function returns void because gtest's ASSERT macros leave it with a bare
// return. A failed ASSERT ends this function and not the process.
void lay_fixture()
{
	// A non-null g_ctx marks the fixture as laid. A second call then returns at once, where
	// running on would insert the same rows again and replace the shared lists.
	if (g_ctx)
		return;
	::mkdir("/tmp/walk", 0755);
	// No mkdir for ConfigBkp comes before this call; just /tmp/walk exists from the line above.
	// The DbCreate sample further down likewise names a file in a folder it has not made.
	ASSERT_EQ(DbCreate(kDb), 0);
	// Every insert below goes through this context, and most samples read through it as well, so
	// it has to be open before the first SQLCmdExec.
	g_ctx = VEXOConfbkpOpen(kDir, kDb);
	ASSERT_NE(g_ctx, nullptr);
	// The settings table holds key and value pairs, both as text. The part of the key before the
	// underscore tells the services apart: the VEXOConfbkpServIsBkpCheck sample passes "FTP_" for
	// rows such as this one.
	ASSERT_EQ(SQLCmdExec(g_ctx, "insert into confbkp_config_tb values('FTP_port','21')", nullptr), 0);
	// Each string is the values part of one insert. The first one, for example, becomes insert
	// into confbkp_config_tb values('FTP_isEnableFTP','1'). These rows give the query, import and
	// port samples of the network services something to read, so that they get further than an
	// empty table would let them.
	for (const char *row : {"('FTP_isEnableFTP','1')", "('FTP_szChrootRuleList','1:1030:/home')", "('NetBKP_isEnableNetBkp','1')",
				"('SNMP_isEnableSNMP','1')", "('SNMP_V1V2cRocommunity','pub')", "('WebDAV_isEnableWebDAV','1')",
				"('WebDAV_port','5005')", "('WebServ_isEnableAddPort','1')", "('WebServ_HttpPort','8080')",
				"('WebServ_isEnableHostarium','1')"})
		ASSERT_EQ(SQLCmdExec(g_ctx, (std::string("insert into confbkp_config_tb values") + row).c_str(), nullptr), 0);
	ASSERT_EQ(SQLCmdExec(g_ctx, "insert into confbkp_vhost_tb values('Web/site','www.box','0','8080')", nullptr), 0);
	// The rows of the account and share tables refer to one another and have to be changed
	// together. The number 1030 of amy is the one in FTP_szChrootRuleList above, the member list
	// joins amy to staff, the privilege row repeats staff with its number 102, and the NFS rule is
	// filed under /volume1/music, the path in the row of the share music.
	ASSERT_EQ(SQLCmdExec(g_ctx, "insert into confbkp_user_tb values('amy','1030','100','d','m','h','L','N','0','4294967295','1')", nullptr), 0);
	ASSERT_EQ(SQLCmdExec(g_ctx, "insert into confbkp_group_tb values('staff','102','Staff')", nullptr), 0);
	ASSERT_EQ(SQLCmdExec(g_ctx, "insert into confbkp_group_member_list_tb values('staff','amy')", nullptr), 0);
	ASSERT_EQ(SQLCmdExec(g_ctx, "insert into confbkp_share_tb values('music','Songs','/volume1/music','1','0','0','2','32','0','','0')", nullptr), 0);
	ASSERT_EQ(SQLCmdExec(g_ctx, "insert into confbkp_share_privilege_id_tb values('music','group','102','staff','RW')", nullptr), 0);
	ASSERT_EQ(SQLCmdExec(g_ctx, "insert into confbkp_share_nfs_rule_tb values('/volume1/music','10.0.0.1','1','0','1','0','1','0','0','0')", nullptr), 0);
	// The list holds the name of the one share in the database, so the samples that take both
	// g_shares and g_ctx find a matching row. The push gets the address of the pointer, which lets
	// the core put a larger block in its place.
	g_shares = VLIBCSzListAlloc(512);
	VLIBCSzListPush(&g_shares, "music");
	// The directory services read these rows. The domain and LDAP switches are both '0', and the
	// LDAPFILTER_ and LDAPMAP_ rows carry the name of the entry within the key itself, as in
	// 'LDAPMAP_passwd uid' with the value 'cn'.
	for (const char *row : {"('Ad_isDomain','0')", "('Ad_Name','WG')", "('LDAP_isEnableLDAP','0')",
				"('LDAP_szProfile','x')", "('LDAPFILTER_passwd','(uid=*)')", "('LDAPMAP_passwd uid','cn')"})
		ASSERT_EQ(SQLCmdExec(g_ctx, (std::string("insert into confbkp_config_tb values") + row).c_str(), nullptr), 0);
	// The statement list takes a format and its arguments. This push gives insert into
	// confbkp_config_tb values('FTP_timeout','300'), which the SQLCmdListExec sample then runs
	// against the open database.
	g_list = SQLCmdListAlloc();
	SQLCmdListPush(g_list, "insert into confbkp_config_tb values('%q','%d')", "FTP_timeout", 300);
	// The services chosen for a restore. The samples that build a V3 context or a service list,
	// compare accounts or handle applications all take this same list, so a name added here
	// changes what each of them walks.
	g_selection = VLIBCSzListAlloc(512);
	VLIBCSzListPush(&g_selection, "user");
	VLIBCSzListPush(&g_selection, "ftp");
	// Holds a numbered variant of amy, the name that the VEXOConfbkpNewNameGet sample asks about,
	// so that the call has an entry to compare with.
	g_taken = VLIBCSzListAlloc(512);
	VLIBCSzListPush(&g_taken, "amy_1");
	// A heap copy and not a literal, because ConfbkpStrSepTrans is given the address of this
	// pointer and can put another string in its place.
	g_text = ::strdup("amy,bob");
	::mkdir("/tmp/walk/tree", 0755);
	::mkdir("/tmp/walk/tree/sub", 0755);
	// One file two levels down gives the archive samples both a folder to descend into and a file
	// to add.
	testkit::write_file("/tmp/walk/tree/sub/file", "x");
	// The password file needs a value that the engine can turn back, so it is made with the core's
	// own routines. cb goes in as the size of the buffer, 8, and comes out as the number of bytes
	// written, which is the length that the base64 step below encodes. This happens in the
	// fixture, so neither step meets a failing allocation.
	unsigned char scrambled[8];
	int cb = sizeof scrambled;
	VEXOBufEncrypt("pw", 2, scrambled, &cb);
	testkit::write_file("/etc/mysql.pass",
			    std::string("password=\"") + VEXOEncodingBase64EncodeBuf(scrambled, cb) + "\"\n", 0600);
	::mkdir("/tmp/walk/apps", 0755);
	::mkdir("/etc.defaults", 0755);
	::mkdir("/usr/vexo", 0755);
	::mkdir("/usr/vexo/etc", 0755);
	testkit::write_file("/etc.defaults/VERSION", "majorversion=\"4\"\nminorversion=\"3\"\nbuildnumber=\"1\"\n");
	testkit::write_file("/etc/vexoinfo.conf", "unique=\"u\"\n");
	testkit::write_file(std::string(kDir) + "/config_info", "backup_time=\"5\"\n");
	::mkdir("/tmp/walk/src", 0755);
	// The contents are a few letters and no real archive or database. The two recognize samples
	// are given this folder and raw.qcf as their sources, and a folder of their own to work in.
	testkit::write_file("/tmp/walk/src/configbackup.qcf", "raw");
	testkit::write_file("/tmp/walk/src/_Vexo_UserBkp.db", "db");
	testkit::write_file("/tmp/walk/raw.qcf", "raw");
	// the settings services read and write these
	ASSERT_EQ(SQLCmdExec(g_ctx, "insert into confbkp_config_tb values('AFP_TimeMachineShare','tm')", nullptr), 0);
	ASSERT_EQ(SQLCmdExec(g_ctx, "insert into confbkp_config_tb values('CIFS_WinsServer','10.0.0.1')", nullptr), 0);
	ASSERT_EQ(SQLCmdExec(g_ctx, "insert into confbkp_config_tb values('CIFS_Max_Protocol','SMB2')", nullptr), 0);
	ASSERT_EQ(SQLCmdExec(g_ctx, "insert into confbkp_config_tb values('NFS_Domain','lan')", nullptr), 0);
	ASSERT_EQ(SQLCmdExec(g_ctx, "insert into confbkp_nfs_idmap_tb values('a@R','a')", nullptr), 0);
	ASSERT_EQ(SQLCmdExec(g_ctx, "insert into confbkp_config_tb values('Homeservice_isEnableHomeService','0')", nullptr), 0);
	ASSERT_EQ(SQLCmdExec(g_ctx, "insert into confbkp_config_tb values('Passwdstrength_minLength','8')", nullptr), 0);
	::mkdir("/usr/vexo", 0755);
	::mkdir("/usr/vexo/etc", 0755);
	::mkdir("/var/lib", 0755);
	::mkdir("/var/lib/vexoos", 0755);
	// The Samba settings are indented under a [global] section, the form that smb.conf uses,
	// whereas the password rules further down are bare key=value lines without quotes.
	testkit::write_file("/usr/vexo/etc/smb.conf", "[global]\n\tlocal master = no\n\twins server = 10.0.0.1\n"
						      "\tmax protocol = SMB2\n");
	testkit::write_file("/usr/vexo/etc/smbinfo.conf", "[global]\n\tfollow symlinks = yes\n");
	testkit::write_file("/usr/vexo/etc/strongpassword.conf",
			    "min_length=8\nmin_length_enable=yes\nincluded_numeric_char=no\nmixed_case=no\n"
			    "included_special_char=no\nexclude_username=no\n");
	testkit::write_file("/etc/idmapd.conf", "[General]\nDomain = lan\n[Static]\na@R = a\n");
}

// A path of this run's own (each run is a child of its own), made without allocating.
const char *own(const char *name, const char *rest = "")
{
	// The static buffer spares the samples an allocation, which would otherwise be counted among
	// those made to fail and shift the count away from the engine's own. In process 4711,
	// own("rm", "/sub") gives /tmp/walk/rm4711/sub. The next call overwrites the result, so use it
	// at once and never pass two results to the same call.
	static char path[128];
	std::snprintf(path, sizeof path, "/tmp/walk/%s%d%s", name, static_cast<int>(::getpid()), rest);
	return path;
}

// The callback for the ConfbkpStrSepTrans sample. It copies each name across unchanged, whatever
// its own name suggests, and ignores the context, which is why that sample can pass nullptr for
// it.
int upper_none(VEXO_CONFBKP *, VLIBSZLIST *in, VLIBSZLIST **out)
{
	// A push that fails stops the copy and is reported as -1, leaving the earlier names in the
	// output list for the caller to deal with. An empty input list gives 0 and adds nothing.
	for (int i = 0; i < in->nItem; i++)
		if (VLIBCSzListPush(out, VLIBCSzListGet(in, i)) < 0)
			return -1;
	return 0;
}

// A port reader on a list of its own: whether it failed.
bool port_get(int (*fn)(VEXO_CONFBKP *, CONFBKP_PORT **))
{
	// Starts at null so that the loop below has nothing to free when fn fails before adding its
	// first port.
	CONFBKP_PORT *list = nullptr;
	// The result is kept first and the list is released in either case, since a reader can fail
	// after it has already linked some ports.
	const bool failed = fn(g_ctx, &list) == -1;
	while (list) {
		// The next pointer has to be read before the node is freed. The service name is a block of
		// its own and goes before the node that points to it.
		CONFBKP_PORT *next = list->next;
		std::free(list->szService);
		std::free(list);
		list = next;
	}
	return failed;
}

// fn on a new list of its own: whether it failed (the list's own allocation failing counts).
template <class Fn> bool on_list(Fn fn)
{
	// The list is made inside the run, so its own allocation can be the one that fails. The caller
	// is then told true, the same answer as for a failing fn, because no list means the function
	// under test was not reached.
	VLIBSZLIST *l = VLIBCSzListAlloc(512);
	if (!l)
		return true;
	// fn gets the address of the pointer, so the free below releases whatever list l points to
	// after the call, even if a push has moved it.
	const bool failed = fn(&l) == -1;
	VLIBCSzListFree(l);
	return failed;
}

// Gives one row for each name: the exported name and a call that answers true when the function
// returned its failure value. An empty pair of braces means the name is accounted for but not
// called.
std::vector<Sample> table()
{
	// What counts as failure differs from row to row and has to follow the function's own
	// contract: null for those that return an object, -1 for most that return a number, 0 for
	// ConfBkpDBHasTable and conf_share_get, and anything but 0 for SQLCmdExec and admin checks
	// aside. Comparing with the wrong value would make a real failure look like success.
	std::vector<Sample> rows = {
		{"VEXOConfbkpOpen", [] {
			 // The new context is left to end with the child process. The row after this one
			 // closes the shared g_ctx, which the other samples still need, and that too works
			 // just because every run has a process to itself.
			 VEXO_CONFBKP *c = VEXOConfbkpOpen(kDir, kDb);
			 return c == nullptr;
		 }},
		{"VEXOConfbkpClose", [] { return VEXOConfbkpClose(g_ctx) == -1; }},
		{"ConfBkpAllocV3", [] { return ConfBkpAllocV3(kDir, g_selection, 1) == nullptr; }},
		{"ServiceListAlloc", [] { return ServiceListAlloc(g_selection) == nullptr; }},
		{"ConfBkpIsOverwrite", {}},
		{"ConfBkpHasDb", {}},
		{"ConfBkpDirPathGet", {}},
		{"ConfBkpOpUserGet", {}},
		{"ConfBkpUserNameListGet", {}},
		{"ConfBkpGroupNameListGet", {}},
		{"ConfBkpV1fdGet", {}},
		{"ConfBkpV1VersionGet", {}},
		{"ConfBkpUserIdArrayGet", {}},
		{"ConfBkpGroupIdArrayGet", {}},
		{"ConfBkpUserOldAppPrivListGet", {}},
		{"ConfBkpRestoreUserRenameGet", {}},
		{"ConfBkpRestoreGroupRenameGet", {}},
		{"ConfBkpIsRstService", {}}, // a search of the sorted list
		{"ConfBkpDBHasTable", [] { return ConfBkpDBHasTable(g_ctx, "confbkp_user_tb") == 0; }},
		{"VEXOConfbkpServIsBkpCheck", [] { return VEXOConfbkpServIsBkpCheck(g_ctx, "confbkp_config_tb", "FTP_") == -1; }},
		{"SQLCmdAlloc", [] { return SQLCmdAlloc("insert into %q values('%q')", "t", "v") == nullptr; }},
		{"SQLCmdFree", {}},
		{"SQLCmdListAlloc", [] { return SQLCmdListAlloc() == nullptr; }},
		{"SQLCmdListPush", [] { return SQLCmdListPush(g_list, "select '%q'", "v") == nullptr; }},
		{"SQLCmdListFree", {}},
		{"SQLCmdListExec", [] { return SQLCmdListExec(g_ctx, g_list) == -1; }},
		{"SQLCmdExec", [] { return SQLCmdExec(g_ctx, "insert into confbkp_config_tb values('a','b')", nullptr) != 0; }},
		{"ConfBkpDBQuery", [] {
			 // The three variables receive the result table and its number of rows and columns.
			 // Just the return value is looked at here.
			 char **t = nullptr;
			 int r = 0, c = 0;
			 return ConfBkpDBQuery(g_ctx, "select * from confbkp_config_tb", &t, &r, &c) == -1;
		 }},
		{"ConfBkpDBGetValue", {}},
		{"ConfBkpDBResultFree", {}},
		{"DbCreate", [] { return DbCreate(own("db", "/x.db")) == -1; }},
		{"ConfBkpUntarDir", {}}, // the core library runs tar
		{"ConfBkpTarDir", [] { return ConfBkpTarDir("/tmp/walk/tree", own("tar")) == -1; }},
		{"ConfBkpCreateDir700", {}},
		{"ConfBkpRemoveAll", [] {
			 ::mkdir(own("rm"), 0755);
			 ::mkdir(own("rm", "/sub"), 0755);
			 ::close(::open(own("rm", "/sub/f"), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
			 // The folder, its subfolder and the empty file are made with plain system calls, so
			 // the first allocation that can fail belongs to ConfBkpRemoveAll. Each run needs a
			 // tree of its own, because a run that succeeds has removed the tree it was given.
			 return ConfBkpRemoveAll(own("rm")) == -1;
		 }},
		{"VEXOBkpHasEnoughSpace", {}},
		{"VEXOBkpFindAvailSpace", [] {
			 char buf[256];
			 return VEXOBkpFindAvailSpace(buf, sizeof buf, 0) == -1;
		 }},
		{"ConfBkpVolumeWritableFilter", {}},
		{"ConfBkpVolumeFSFilter", {}},
		{"VEXOConfbkpNewNameGet", [] { return VEXOConfbkpNewNameGet("amy", 492, 64, g_taken, nullptr) == nullptr; }},
		{"ConfbkpPortSet", [] {
			 CONFBKP_PORT *l = nullptr;
			 return ConfbkpPortSet(&l, 21, "ftp") == -1;
		 }},
		{"ConfBkpExecOut", [] {
			 VLIBSZLIST *out = VLIBCSzListAlloc(512);
			 if (!out)
				 return true; // the core's own no-memory failure
			 // The array has the form that the exec functions take: pointers to char that are not
			 // const, ended by a null. The casts just fit the literals to that type.
			 char *const argv[] = {const_cast<char *>("/bin/echo"), const_cast<char *>("a"), nullptr};
			 return ConfBkpExecOut(argv, &out) == -1;
		 }},
		{"ConfbkpStrSepTrans", [] {
			 // Works on "amy,bob" with the comma as separator. Since upper_none hands back the
			 // same names, the sample exercises the splitting and joining and not a change of
			 // names.
			 return ConfbkpStrSepTrans(upper_none, nullptr, ",", &g_text) == -1;
		 }},
		{"ConfbkpStrDup", [] {
			 char *slot = nullptr;
			 return ConfbkpStrDup(&slot, "x") == nullptr;
		 }},
		{"confbkp_message", {}},
		{"grgConfbkpRoutine", {}},
		{"VEXOConfEmptyExport", {}},
		{"DbTimeVerSet", [] {
			 ::mkdir(own("info"), 0755);
			 // The folder is made just before the call and named after the process, so what one
			 // run writes is not found by the next.
			 return DbTimeVerSet(own("info")) == -1;
		 }},
		{"VEXOConfbkpExportFileNameGet", [] {
			 char buf[64];
			 return VEXOConfbkpExportFileNameGet(buf, sizeof buf) == -1;
		 }},
		{"VEXOConfbkpBkpTimeGet", [] {
			 time_t t = 0;
			 return VEXOConfbkpBkpTimeGet(g_ctx, &t) == -1;
		 }},
		{"ConfBkpQcfRecognize", [] {
			 char version[32], restore[128];
			 ::mkdir(own("qcf"), 0700);
			 // Both answers go into arrays on the stack, with their sizes beside them, so the
			 // sample itself adds no allocation to those being counted.
			 return ConfBkpQcfRecognize("/tmp/walk/raw.qcf", own("qcf"), version, sizeof version, restore,
						    sizeof restore) == -1;
		 }},
		{"ConfBkpFolderRecognize", [] {
			 char version[32];
			 ::mkdir(own("copy"), 0700);
			 return ConfBkpFolderRecognize("/tmp/walk/src", own("copy"), version, sizeof version) == -1;
		 }},
		// the account services' calls are walked in their own library
		{"VEXOConfbkpUserExport", {}},
		{"VEXOConfbkpUserImport", {}},
		{"ConfBkpUserImportByUid", {}},
		{"VEXOConfbkpUserConflictList", {}},
		{"VEXOConfbkpUserEnum", [] {
			 VLIBSZLIST *l = VLIBCSzListAlloc(512);
			 // The test of l comes first, so a list that could not be made counts as the failure
			 // and the query is skipped. The result is saved before the list is freed, because the
			 // return value has to outlive it.
			 const bool failed = !l || VEXOConfbkpUserEnum(g_ctx, &l) == -1;
			 VLIBCSzListFree(l);
			 return failed;
		 }},
		{"VEXOConfbkpUserQuery", [] {
			 // The braces zero the structure. After a query that fails half way, the release below
			 // then meets either zeros or what the query had stored, and not leftover bytes from
			 // the stack. The other samples that start from an empty pair of braces and end with a
			 // release follow the same pattern.
			 ConfBkpUserInfo info{};
			 const bool failed = VEXOConfbkpUserQuery(g_ctx, "amy", &info) == -1;
			 VEXOConfbkpUserDestory(&info);
			 return failed;
		 }},
		{"VEXOConfbkpUserDestory", {}},
		{"ConfBkpGetUidByName", [] {
			 unsigned uid = 0;
			 return ConfBkpGetUidByName(g_ctx, "amy", &uid) == -1;
		 }},
		{"VEXOConfbkpUserSkipById", {}},
		{"VEXOConfbkpUserMapOne", [] {
			 // carol is not among the users laid in the database, where amy is the one row. The
			 // name that comes back belongs to the caller and is released with free, which accepts
			 // the null left there when the call fails early.
			 char *to = nullptr;
			 const bool failed = VEXOConfbkpUserMapOne(g_ctx, "carol", &to) == -1;
			 std::free(to);
			 return failed;
		 }},
		{"VEXOConfbkpUserMapList", {}},
		{"VEXOConfbkpUserMapSzNames", {}},
		{"ConfBkpUserNameListToSzUids", {}},
		{"ConfBkpUidListToUserNameList", {}},
		{"ConfBkpSzUidsToSzUserNames", {}},
		{"ConfBkpStructUserNameListSet", {}},
		{"RenamedUserGet", {}},
		{"RenameRestoredUsers", {}},
		{"ConfbkpUserSet", {}},
		{"VEXOConfbkpVEXOUserDestory", {}},
		{"ConfBkpUserInfoPwdRemove", {}},
		{"ConfBkpUserInfoPwdDestroy", {}},
		{"VEXOConfbkpGroupExport", {}},
		{"VEXOConfbkpGroupImport", {}},
		{"ConfBkpGroupImportById", {}},
		{"VEXOConfbkpGroupConflictList", {}},
		{"VEXOConfbkpGroupNotAdminV3", {}},
		{"ConfbkpGroupNotAdmin", {}},
		{"admin_group_default_member_set", [] {
			 ConfBkpGroupInfo g{};
			 const bool failed = admin_group_default_member_set(nullptr, &g) == -1;
			 VEXOConfbkpGroupDestory(&g);
			 return failed;
		 }},
		{"VEXOConfbkpGroupEnum", [] {
			 VLIBSZLIST *l = VLIBCSzListAlloc(512);
			 const bool failed = !l || VEXOConfbkpGroupEnum(g_ctx, &l) == -1;
			 VLIBCSzListFree(l);
			 return failed;
		 }},
		{"VEXOConfbkpGroupQuery", [] {
			 ConfBkpGroupInfo g{};
			 const bool failed = VEXOConfbkpGroupQuery(g_ctx, "staff", &g) == -1;
			 VEXOConfbkpGroupDestory(&g);
			 return failed;
		 }},
		{"ConfBkpGetGidByName", [] {
			 ConfBkpGroupInfo g{};
			 return ConfBkpGetGidByName(g_ctx, "staff", &g) == -1;
		 }},
		{"VEXOConfbkpGroupMapOne", [] {
			 // As with carol above, nogroup has no row of its own, staff being the one group in
			 // the database. The string handed back is again the caller's to free.
			 char *to = nullptr;
			 const bool failed = VEXOConfbkpGroupMapOne(g_ctx, "nogroup", &to) == -1;
			 std::free(to);
			 return failed;
		 }},
		{"VEXOConfbkpGroupDestory", {}},
		{"VexoGroupSetByConf", {}},
		{"IMCIGroupGetLimit", {}},
		{"RenamedGroupGet", {}},
		{"RenameRestoredGroups", {}},
		{"VEXOConfBkpUGConflictListV3", [] {
			 // Both tables are allocated before either is checked, so one can be missing while the
			 // other exists. The conflict search runs just when both are there, and either one
			 // missing counts as the failure.
			 VLIBSZHASH *users = VLIBCSzHashAlloc(1024), *groups = VLIBCSzHashAlloc(1024);
			 const bool failed = !users || !groups ||
					     VEXOConfBkpUGConflictListV3(kDir, g_selection, 1, &users, &groups) == -1;
			 VLIBCSzHashFree(users);
			 VLIBCSzHashFree(groups);
			 return failed;
		 }},
		{"VEXOConfBkpUGConflictListV2", {}},
		{"VEXOConfBkpNeedChangeAccountV2", {}},
		{"VEXOConfBkpNeedChangeAccountV3", [] { return VEXOConfBkpNeedChangeAccountV3(kDir, g_selection, 1, "amy") == -1; }},
		{"VEXOConfbkpFTPExport", [] { return VEXOConfbkpFTPExport(g_ctx) == -1; }},
		{"VEXOConfbkpFTPQuery", [] {
			 CONFBKP_FTP f{};
			 const bool failed = VEXOConfbkpFTPQuery(g_ctx, &f) == -1;
			 VEXOConfbkpFTPDestory(&f);
			 return failed;
		 }},
		{"VEXOConfbkpFTPImport", [] { return VEXOConfbkpFTPImport(g_ctx) == -1; }},
		{"VEXOConfbkpFTPDestory", {}},
		{"VEXOConfbkpFTPPortGet", [] { return port_get(VEXOConfbkpFTPPortGet); }},
		{"VEXOConfbkpNetBkpExport", [] { return VEXOConfbkpNetBkpExport(g_ctx) == -1; }},
		{"VEXOConfbkpNetBkpQuery", [] {
			 CONFBKP_NETBKP n{};
			 const bool failed = VEXOConfbkpNetBkpQuery(g_ctx, &n) == -1;
			 VEXOConfbkpNetBkpDestory(&n);
			 return failed;
		 }},
		{"VEXOConfbkpNetBkpImport", [] { return VEXOConfbkpNetBkpImport(g_ctx) == -1; }},
		{"VEXOConfbkpNetBkpDestory", {}},
		{"VEXOConfbkpNetBkpPortGet", [] { return port_get(VEXOConfbkpNetBkpPortGet); }},
		{"VEXOConfbkpSNMPExport", [] { return VEXOConfbkpSNMPExport(g_ctx) == -1; }},
		{"VEXOConfbkpSNMPQuery", [] {
			 CONFBKP_SNMP n{};
			 const bool failed = VEXOConfbkpSNMPQuery(g_ctx, &n) == -1;
			 VEXOConfbkpSNMPDestory(&n);
			 return failed;
		 }},
		{"VEXOConfbkpSNMPImport", [] { return VEXOConfbkpSNMPImport(g_ctx) == -1; }},
		{"VEXOConfbkpSNMPDestory", {}},
		{"VEXOConfbkpWebDAVExport", [] { return VEXOConfbkpWebDAVExport(g_ctx) == -1; }},
		{"VEXOConfbkpWebDAVQuery", [] {
			 CONFBKP_WEBDAV d{};
			 return VEXOConfbkpWebDAVQuery(g_ctx, &d) == -1;
		 }},
		{"VEXOConfbkpWebDAVImport", [] { return VEXOConfbkpWebDAVImport(g_ctx) == -1; }},
		{"VEXOConfbkpWebDAVPortGet", [] { return port_get(VEXOConfbkpWebDAVPortGet); }},
		{"VEXOConfbkpWebServiceExport", [] { return VEXOConfbkpWebServiceExport(g_ctx) == -1; }},
		{"VEXOConfbkpWebServiceQuery", [] {
			 CONFBKP_WEBSERVICE w{};
			 const bool failed = VEXOConfbkpWebServiceQuery(g_ctx, &w) == -1;
			 VEXOConfbkpWebServiceDestory(&w);
			 return failed;
		 }},
		{"VEXOConfbkpWebServiceImport", [] { return VEXOConfbkpWebServiceImport(g_ctx) == -1; }},
		{"VEXOConfbkpWebServiceDestory", {}},
		{"VEXOConfbkpWebServicePortGet", [] { return port_get(VEXOConfbkpWebServicePortGet); }},
		{"VEXOConfbkpShareExport", {}}, // every step goes through the SDK's share database
		{"VEXOConfbkpShareQuery", [] {
			 ConfBkpShareInfo info{};
			 const bool failed = VEXOConfbkpShareQuery(g_ctx, "music", &info) == -1;
			 VEXOConfbkpShareDestory(&info);
			 return failed;
		 }},
		{"VEXOConfbkpShareEnum", [] { return on_list([](VLIBSZLIST **l) { return VEXOConfbkpShareEnum(g_ctx, l); }); }},
		{"VEXOConfbkpShareDestory", {}},
		{"VEXOBackupEncryptKeyBkp", {}}, // copies with /bin/cp
		{"VEXOConfbkpTarTmpEncDir", [] { return VEXOConfbkpTarTmpEncDir("/tmp/walk/tree") == -1; }},
		{"VEXOBackupEncryptKeyRcvr", {}},
		{"conf_share_get", [] {
			 ConfBkpShareInfo info{};
			 // The share is stored as music, both in g_shares and in the database, so it is found
			 // under MUSIC just when case is ignored. This function answers 0 for not found, which
			 // is why the sample takes 0 and not -1 as its failure.
			 const int found = conf_share_get(g_shares, g_ctx, "MUSIC", 0, &info);
			 VEXOConfbkpShareDestory(&info);
			 return found == 0;
		 }},
		{"VEXOConfbkpShareCheck", [] {
			 VLIBSZLIST *words = VLIBCSzListAlloc(512);
			 const bool failed = !words || VEXOConfbkpShareCheck(g_ctx, g_shares, &words) == -1;
			 VLIBCSzListFree(words);
			 return failed;
		 }},
		{"VEXOConfbkpShareImport", {}},
		{"VEXOConfbkpShareImportList", {}},
		{"VEXOConfbkpShareImportOne", {}},
		{"IMCIShareGetLimit", [] { return IMCIShareGetLimit() == -1; }},
		{"movShareToTempEx", {}},
		{"movShareToTemp", {}},
		// the directory services: the imports and exports reach the system, the readers run here
		{"VEXOConfbkpAdLdapExport", {}},
		{"VEXOConfbkpAdLdapImport", {}},
		{"VEXOConfbkpWorkGroupImport", {}},
		{"VEXOConfbkpADExport", {}},
		{"VEXOConfbkpADQuery", [] {
			 CONFBKP_AD ad;
			 const bool failed = VEXOConfbkpADQuery(g_ctx, &ad) == -1;
			 VEXOConfbkpADDestory(&ad);
			 return failed;
		 }},
		{"VEXOConfbkpADImport", {}},
		{"VEXOConfbkpADDestory", {}},
		{"VEXOConfbkpLDAPExport", {}},
		{"VEXOConfbkpLDAPQuery", [] {
			 CONFBKP_LDAP ldap;
			 const bool failed = VEXOConfbkpLDAPQuery(g_ctx, &ldap) == -1;
			 VEXOConfbkpLDAPDestory(&ldap);
			 return failed;
		 }},
		{"VEXOConfbkpLDAPImport", {}},
		{"VEXOConfbkpLDAPDestory", {}},
		{"CheckBkpWorkgroupOrDomain", {}}, // 0 on any failure, as the readers below
		{"CheckBkpLdap", {}},
		{"ConfBkpIsRstDomain", {}},
		{"ConfBkpIsRstLdap", {}},
		{"VEXOConfbkpADScheduleGet", [] {
			 // This reader takes no context, unlike the query above: it fills the structure from
			 // the system and not from the backup database. The structure therefore starts zeroed
			 // and is released here in the same way.
			 CONFBKP_AD ad{};
			 const bool failed = VEXOConfbkpADScheduleGet(&ad) == -1;
			 VEXOConfbkpADDestory(&ad);
			 return failed;
		 }},
		{"VEXOConfbkpADScheduleRemove", {}},
		{"VEXOConfbkpADScheduleSet", {}},
		// the settings kept in tables of their own: the readers run here, the rest reach the system
		{"VEXOConfbkpBandwidthExport", {}},
		{"VEXOConfbkpBandwidthImport", [] { return VEXOConfbkpBandwidthImport(g_ctx) == -1; }},
		{"VEXOConfbkpQuotaExport", {}},
		{"VEXOConfbkpQuotaImport", [] { return VEXOConfbkpQuotaImport(g_ctx) == -1; }},
		{"VEXOConfbkpQuotaQuery", [] {
			 CONFBKP_QUOTA q;
			 const bool failed = VEXOConfbkpQuotaQuery(g_ctx, "amy", &q) == -1;
			 VEXOConfbkpQuotaDestroy(&q);
			 return failed;
		 }},
		{"VEXOConfbkpQuotaDestroy", {}},
		{"VEXOConfbkpQuotaImportV3", {}},
		{"VEXOConfbkpReportExport", {}},
		{"VEXOConfbkpReportImport", [] { return VEXOConfbkpReportImport(g_ctx) == -1; }},
		{"VEXOConfbkpSchedulerExport", {}},
		{"VEXOConfbkpSchedulerImport", [] { return VEXOConfbkpSchedulerImport(g_ctx) == -1; }},
		// the legacy record readers are walked by the legacy restore tests' fixtures
		{"grgSysRoutine", {}},
		{"ConfBkpAllocV1V2", {}},
		{"ConfBkpGetNextFd", {}},
		{"VEXOSysbkpIGetIdx", {}},
		{"VEXOSysbkpRawIntRead", {}},
		{"VEXOSysbkpIReadLong", {}},
		{"VEXOSysbkpIReadString", {}},
		{"VEXOSysbkpIReadShare", {}},
		{"ConfGroupAllocV1", {}},
		{"ConfGroupFreeV1", {}},
		{"VEXOConfbkpGroupNotAdminV2", {}},
		{"ConfBkpStructUserAppListSet", {}},
		{"VEXOSysbkpUserImport", {}},
		{"VEXOSysbkpGroupImport", {}},
		{"VEXOSysbkpUserQuotaImport", {}},
		{"grgAppbkpRoutine", {}},
		{"VEXOBackupAppList", [] { return on_list([](VLIBSZLIST **l) { return VEXOBackupAppList(l); }); }},
		{"VEXOBackupAppShareGet", [] { return on_list([](VLIBSZLIST **l) { return VEXOBackupAppShareGet("photo", l); }); }},
		{"VEXOBkpIsAppExist", {}},
		{"VEXOBackupAppApply", [] {
			 // The members are set by position, the folder first. It is /tmp/walk/apps, which the
			 // fixture makes and which the import and the package samples below also use.
			 AppApplyArgs args{const_cast<char *>("/tmp/walk/apps"), 0, 0, 0};
			 return VEXOBackupAppApply(g_selection, 0, &args) == -1;
		 }},
		{"VEXOBackupAppExport", [] { return VEXOBackupAppExport(g_selection, own("apps"), 1) == -1; }},
		{"VEXOBackupAppImport", [] { return VEXOBackupAppImport(g_selection, "/tmp/walk/apps", 1, 1, 1) == -1; }},
		{"VEXOConfbkpHomeServiceQuery", [] {
			 CONFBKP_HOMESERVICE h;
			 return VEXOConfbkpHomeServiceQuery(g_ctx, &h) == -1;
		 }},
		{"VEXOConfbkpHomeServiceExport", [] { return VEXOConfbkpHomeServiceExport(g_ctx) == -1; }},
		{"VEXOConfbkpHomeServiceImport", [] { return VEXOConfbkpHomeServiceImport(g_ctx) == -1; }},
		{"VEXOConfbkpPasswdStrengthQuery", [] {
			 CONFBKP_PASSWDSTRENGTH r;
			 return VEXOConfbkpPasswdStrengthQuery(g_ctx, &r) == -1;
		 }},
		{"VEXOConfbkpPasswdStrengthExport", [] { return VEXOConfbkpPasswdStrengthExport(g_ctx) == -1; }},
		{"VEXOConfbkpPasswdStrengthImport", [] { return VEXOConfbkpPasswdStrengthImport(g_ctx) == -1; }},
		{"VEXOConfbkpCIFSExport", [] { return VEXOConfbkpCIFSExport(g_ctx) == -1; }},
		{"VEXOConfbkpCIFSQuery", [] {
			 CONFBKP_CIFS c;
			 const bool failed = VEXOConfbkpCIFSQuery(g_ctx, &c) == -1;
			 VEXOConfbkpCIFSDestory(&c);
			 return failed;
		 }},
		{"VEXOConfbkpCIFSImport", [] { return VEXOConfbkpCIFSImport(g_ctx) == -1; }},
		{"VEXOConfbkpCIFSDestory", {}},
		{"VEXOConfbkpAFPExport", [] { return VEXOConfbkpAFPExport(g_ctx) == -1; }},
		{"VEXOConfbkpAFPQuery", [] {
			 CONFBKP_AFP a;
			 const bool failed = VEXOConfbkpAFPQuery(g_ctx, &a) == -1;
			 VEXOConfbkpAFPDestory(&a);
			 return failed;
		 }},
		{"VEXOConfbkpAFPImport", [] { return VEXOConfbkpAFPImport(g_ctx) == -1; }},
		{"VEXOConfbkpAFPDestory", {}},
		{"VEXOConfbkpNFSExport", [] { return VEXOConfbkpNFSExport(g_ctx) == -1; }},
		{"VEXOConfbkpNFSQuery", [] {
			 CONFBKP_NFS n{};
			 const bool failed = VEXOConfbkpNFSQuery(g_ctx, &n) == -1;
			 VEXOConfbkpNFSDestory(&n);
			 return failed;
		 }},
		{"VEXOConfbkpNFSImport", [] { return VEXOConfbkpNFSImport(g_ctx) == -1; }},
		{"VEXOConfbkpNFSDestory", {}},
		{"AppBkpMySQLBkp", {}}, // each routine calls its package's function below
		{"AppBkpMySQLRst", {}},
		{"AppBkpPhotoBkp", {}},
		{"AppBkpPhotoRst", {}},
		{"AppBkpSurveillanceBkp", {}},
		{"AppBkpSurveillanceRst", {}},
		{"AppBkpPhotoSharesGet", {}}, // the core's list push
		{"AppBkpSurveillanceSharesGet", [] { return on_list([](VLIBSZLIST **l) { return AppBkpSurveillanceSharesGet(l); }); }},
		{"appbkp_message", {}},
		{"VEXOBackupMySQLBkp", [] { return VEXOBackupMySQLBkp(nullptr, "/tmp/walk/apps") == -1; }},
		{"VEXOBackupMySQLRcvr", [] { return VEXOBackupMySQLRcvr(nullptr, "/tmp/walk/apps", 2) == -1; }},
		{"MySQLPassSet", {}}, // the client is a program of the package
		{"VEXOBackupMySQLVolumeCheck", {}},
		{"VEXOBackupMySQLGenCnf", [] { return VEXOBackupMySQLGenCnf("p\"w") == -1; }},
		{"VEXOBackupMySQLPassGet", [] {
			 char buf[769];
			 return VEXOBackupMySQLPassGet(buf, sizeof buf) == -1;
		 }},
		{"VEXOBackupLumariumBkp", [] { return VEXOBackupLumariumBkp(nullptr, "/tmp/walk/apps") == -1; }},
		{"VEXOBackupLumariumRcvr", {}}, // runs the package's tool
		{"VEXOBackupBlogBkp", [] { return VEXOBackupBlogBkp(nullptr, "/tmp/walk/apps") == -1; }},
		{"VEXOBackupBlogRcvr", {}},
		{"VEXOBackupSurveillanceBkp", [] { return VEXOBackupSurveillanceBkp(nullptr, "/tmp/walk/apps") == -1; }},
		{"VEXOBackupSurveillanceRcvr", {}},
		{"VEXOBackupSurveillanceVersionCheck", {}}, // answers 0 on any failure
	};
	// The module's entry and handlers: the web API's, not walked here.
	for (const std::string &name : testkit::alloc_walk::exported_names(BACKUPAPI_SO))
		if (name == "GetAPITable" || name.rfind("_Z", 0) == 0)
			rows.push_back({name, {}});
	// The names added just above come from the built module itself: GetAPITable and whatever
	// begins with _Z, the prefix of C++ symbols. A new function exported under a plain C name gets
	// no row that way, so it has to be added to the table by hand, with a call or with empty
	// braces.
	return rows;
}

// Tells the walk how to judge a failure: how to read the core's error, how to set it back to 0 and
// which code to expect. The reset matters because an error left over from an earlier call could
// otherwise pass for the one being tested.
const testkit::alloc_walk::ErrorState kError{VLIBCErrGet, [] { VLIBCErrSet(0); }, VLIBC_ERR_NO_MEMORY};

// The table and the fixture are passed as functions and not as results, so the walk decides when
// each one runs. BACKUPAPI_SO is the same module whose exported names table() reads, which keeps
// the rows and the check on one library.
TESTKIT_ALLOC_WALK_TESTS(BackupEngineGuard, BACKUPAPI_SO, table, lay_fixture, kError);

} // namespace

} // namespace vexo::test::backup
