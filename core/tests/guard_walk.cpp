// No exception leaves the core library through its C interface: every exported function has a
// row, and each sample call, with its first, second, ... allocation failing, returns its failure
// value with the no-memory error (or succeeds) instead of ending the process. The library is the
// shared one the appliance loads; the fixture gives the calls files to read and change.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <db_185.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "testkit/alloc_walk_tests.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/base64.h"
#include "vexocore/bdb.h"
#include "vexocore/checksum.h"
#include "vexocore/cipher.h"
#include "vexocore/copyright.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/file_stat.h"
#include "vexocore/info.h"
#include "vexocore/lock.h"
#include "vexocore/proc.h"
#include "vexocore/str.h"
#include "vexocore/sysevent.h"
#include "vexocore/szhash.h"
#include "vexocore/szlist.h"
#include "vexocore/unicode.h"

namespace {

using testkit::alloc_walk::Sample;

// Paths longer than a short string holds in place, so that the strings built from them allocate.
const char kDir[] = "/tmp/guard-walk/a-folder-of-fixtures";
// Holds the name and other keys that the key rows use. Rows such as VLIBCFileSetKeyValue rewrite
// the file on disk, so a new row should not count on the exact text laid down at the start.
const char kKeys[] = "/tmp/guard-walk/a-folder-of-fixtures/settings.conf";
// Starts with the sections global and share. The section rows use both names, so renaming one in
// lay_fixture means changing those samples too.
const char kSections[] = "/tmp/guard-walk/a-folder-of-fixtures/sections.conf";
const char kLines[] = "/tmp/guard-walk/a-folder-of-fixtures/lines.txt";
const char kDb[] = "/tmp/guard-walk/a-folder-of-fixtures/records.db";
// Carries this process's own number, so the rows that signal it or ask whether it is alive have a
// live target. The signal sent is 0, which checks for the process without disturbing it.
const char kPidFile[] = "/tmp/guard-walk/a-folder-of-fixtures/daemon.pid";
// 71 characters and a terminator, so sizeof kLong is 72. In Base64 that becomes 72 / 3 x 4 = 96
// characters, which fits the 256-byte buffer of the encoding row with room for a terminator.
const char kLong[] = "a text longer than any short string holds, with words to split and join";

// Made before any allocation fails.
VLIBSZHASH *g_hash;
// Shared by the list rows, several of which add, remove or sort items, so a sample should not
// depend on its exact length or order.
VLIBSZLIST *g_list;
VLIBSZLIST *g_other;
VLIBBDB *g_db;
// A second, read-only handle on the same file for the VLIBCBdbClose row to close, so that this row
// does not take g_db from the other database rows.
VLIBBDB *g_closing;
char g_encrypted[256];

// Gives back the in-memory fixture when the process ends normally. A child that leaves through
// _exit skips it, because _exit runs no atexit handlers. An object added to lay_fixture needs its
// release here too.
void release_fixture()
{
	VLIBCSzHashFree(g_hash);
	VLIBCSzListFree(g_list);
	VLIBCSzListFree(g_other);
	VLIBCBdbClose(g_db);
	VLIBCBdbClose(g_closing);
}

// Builds what the samples share, in an order that matters: the folders before the files in them,
// the hash and lists before they are filled, and the database before its second handle. It also
// writes settings files under /etc and /etc.defaults, so running it changes the system it runs on.
void lay_fixture()
{
	std::atexit(release_fixture);
	std::filesystem::create_directories(kDir);
	std::filesystem::create_directories("/etc.defaults");
	testkit::write_file(kKeys, "name=\"a fairly long value of a key\"\nother=\"yes\"\n");
	testkit::write_file(kSections, "[global]\nworkgroup=\"a long workgroup name\"\n[share]\npath=\"/volume1/share\"\n");
	// The replacing row gives the first line in full, while the lookup rows give just the word
	// "second"; changes to this text must be carried over to those samples.
	testkit::write_file(kLines, "first line of the file\nsecond line of the file\n# a commented line\n");
	testkit::write_file(kPidFile, std::to_string(::getpid()) + "\n");
	testkit::write_file("/etc.defaults/vexoinfo.conf", "supportraid=\"yes\"\nsupportuart2=\"no\"\nmaxservices=\"64\"\n");
	testkit::write_file("/etc/vexoinfo.conf", "hostname=\"a-rather-long-host-name\"\n");
	g_hash = VLIBCSzHashAlloc(0);
	VLIBCSzHashSetValue(&g_hash, "workgroup", "another long workgroup name");
	VLIBCSzHashSetValue(&g_hash, "comment", "a comment long enough to allocate");
	g_list = VLIBCSzListAlloc(0);
	g_other = VLIBCSzListAlloc(0);
	for (const char *s : {"the first item of the list", "the second item of the list", "the third item"}) {
		VLIBCSzListPush(&g_list, s);
		VLIBCSzListPush(&g_other, s);
	}
	g_db = VLIBCBdbOpen(kDb, O_RDWR | O_CREAT, 0);
	// The key length 5 leaves out the terminator, while sizeof kLong counts it, so the stored
	// value is 72 bytes long. The get and delete rows pass the same 5 to name this record.
	VLIBCBdbSet(g_db, "a key", 5, kLong, sizeof kLong);
	// Comes after the handle above because it opens without O_CREAT: the file has to exist by now.
	g_closing = VLIBCBdbOpen(kDb, O_RDONLY, 0);
	VLIBCryptSzEncrypt(kLong, g_encrypted, sizeof g_encrypted);
}

// VLIBCStrVPrintf takes a va_list, which has to be started inside a variadic function, so this
// wrapper turns a sample's plain arguments into one. The result is kept in rc so that va_end runs
// before the return.
int vprintf_into(char **buf, int *cb, const char *format, ...)
{
	va_list ap;
	va_start(ap, format);
	const int rc = VLIBCStrVPrintf(buf, cb, nullptr, format, ap);
	va_end(ap);
	return rc;
}

// A fork's child leaves at once: only the parent reports.
bool forked_failed(pid_t pid)
{
	// Zero means this is the child. It leaves through _exit, so it neither returns into the walk
	// to run samples a second time nor releases the fixture through the atexit handler.
	if (pid == 0)
		::_exit(0);
	return pid == -1;
}

// Pairs function names with samples, grouped by header. A lambda returns true when its call gave
// the failure value, and since that value differs by function (0, nullptr, -1 or -2), the
// comparison is made in the row. An empty sample keeps the name of a function that is not walked.
// Functions without a result, such as VLIBCHashRemoveAll, return false: for these the walk can
// show only that the process survives.
std::vector<Sample> table()
{
	// Static, so that a lambda without captures can name it. 0xE4 is the letter ä in UTF-16, a
	// letter beyond ASCII, and the final 0 ends the string.
	static const UChar kUpper[] = {'a', 'b', 0xE4, 'c', 0};
	// Locals are made anew in each call. Where a sample first allocates its own list or hash, that
	// allocation can be the one that fails; the tested function then gets the address of a null
	// pointer and still has to return. Text passed as a writable char array, as for
	// VLIBCStrTrimSpace, is copied from its literal on each call. Text lengths given as numbers
	// leave out the terminator: 28 is "[a rather long section name]" with both brackets, and 8
	// Base64 characters decode to 6 bytes.
	return {
		// base64.h
		{"VEXOEncodingBase64Encode", [] { char d[256]; return VEXOEncodingBase64Encode(kLong, sizeof kLong, d, sizeof d, 0) == 0; }},
		{"VEXOEncodingBase64EncodeStatic", [] { return VEXOEncodingBase64EncodeStatic(kLong, sizeof kLong, 0) == nullptr; }},
		{"VEXOEncodingBase64EncodeBuf", [] { return VEXOEncodingBase64EncodeBuf(kLong, sizeof kLong) == nullptr; }},
		{"VEXOEncodingBase64EncodeSz", [] { return VEXOEncodingBase64EncodeSz(kLong, 0) == nullptr; }},
		{"VEXOEncodingBase64Decode", [] { char d[256]; int cb = sizeof d; return VEXOEncodingBase64Decode("YWJjZGVm", 8, d, &cb) == 0; }},
		// bdb.h
		{"VLIBCBdbOpen", [] { return VLIBCBdbOpen(kDb, O_RDWR, 0) == nullptr; }},
		{"VLIBCBdbClose", [] { return VLIBCBdbClose(g_closing) == -1; }},
		{"VLIBCBdbSync", [] { return VLIBCBdbSync(g_db) == -1; }},
		{"VLIBCBdbGet", [] { void *v = nullptr; int cb = 0; return VLIBCBdbGet(g_db, "a key", 5, &v, &cb) == -1; }},
		{"VLIBCBdbSet", [] { return VLIBCBdbSet(g_db, "b key", 5, kLong, sizeof kLong) == -1; }},
		{"VLIBCBdbDelete", [] { return VLIBCBdbDelete(g_db, "a key", 5) == -1; }},
		{"VLIBCBdbCursorSetType", [] { return VLIBCBdbCursorSetType(g_db, 0) == -1; }},
		{"VLIBCBdbCursorGet", [] { void *k = nullptr, *v = nullptr; int ck = 0, cv = 0; return VLIBCBdbCursorGet(g_db, 0, &k, &ck, &v, &cv) == -1; }},
		{"VLIBCBdbCursorGetStored", [] { void *k = nullptr, *v = nullptr; int ck = 0, cv = 0; return VLIBCBdbCursorGetStored(g_db, 0, &k, &ck, &v, &cv) == -1; }},
		{"VLIBCBdbFree", {}}, // frees only
		{"VLIBCBdbConfSyncTimeSet", [] { return VLIBCBdbConfSyncTimeSet(g_db, 1700000000) == -1; }},
		{"VLIBCBdbConfSyncTimeGet", [] { void *v; return VLIBCBdbConfSyncTimeGet(g_db, &v) == -1; }},
		{"VLIBCBdbFileSyncTimeSet", [] { return VLIBCBdbFileSyncTimeSet(g_db, kKeys) == -1; }},
		{"VLIBCBdbIsNeedToRebuild", [] { return VLIBCBdbIsNeedToRebuild(g_db, 1700000000) == -1; }},
		{"VLIBCBdbDbtSet", [] { DBT d; char b[4]; return VLIBCBdbDbtSet(&d, b, sizeof b) == -1; }},
		// checksum.h: the error code is the value, the error state is left alone, so the row puts
		// it there.
		{"VEXODirChecksumVerify", [] {
			 const int rc = VEXODirChecksumVerify(kDir, 0);
			 // The walk reads the error through kError and VLIBCErrGet, so without this copy a
			 // no-memory result would not be seen as one. On success nothing is set.
			 if (rc != 0)
				 VLIBCErrSet(rc);
			 return rc != 0;
		 }},
		// cipher.h
		{"VEXOBufCrypt", {}}, // derives its tables with crypt(3), on the stack
		{"VEXOBufEncrypt", {}},
		{"VEXOBufDecrypt", {}},
		{"VLIBCryptSzEncrypt", [] { char out[256]; return VLIBCryptSzEncrypt(kLong, out, sizeof out) == nullptr; }},
		{"VLIBCryptSzDecrypt", [] { char out[256]; return VLIBCryptSzDecrypt(g_encrypted, out, sizeof out) == nullptr; }},
		// copyright.h
		{"VLIBCopyright", [] { VLIBCopyright(); return false; }},
		// error.h: the error state itself
		{"VLIBCErrSetEx", {}},
		{"VLIBCErrSet", {}},
		{"VLIBCErrGet", {}},
		{"VLIBCErrorGetFile", {}},
		{"VLIBCErrorGetLine", {}},
		{"VLIBCErrorLogSet", [] { return VLIBCErrorLogSet("/tmp/guard-walk/a-folder-of-fixtures/error.log", kLong) == -1; }},
		{"VLIBCErrorLogReset", [] { return VLIBCErrorLogReset("/tmp/guard-walk/a-folder-of-fixtures/error.log") == -1; }},
		// file.h
		{"VLIBCFileLineKeyMatch", [] { char l[] = "a-long-key-name=\"value\""; return VLIBCFileLineKeyMatch(l, "a-long-key-name") == 0; }},
		{"VLIBCFileGetKeyValue", [] { char v[128]; return VLIBCFileGetKeyValue(kKeys, "name", v, sizeof v, 0) == -1; }},
		{"VLIBCFileSetKeyValue", [] { return VLIBCFileSetKeyValue(kKeys, "name", kLong, nullptr) == -1; }},
		{"VLIBCFileRemoveKey", [] { return VLIBCFileRemoveKey(kKeys, "other") == -1; }},
		{"VLIBCFileSetKeys", [] { return VLIBCFileSetKeys(kKeys, g_hash, nullptr, nullptr) == -1; }},
		{"VLIBCFileGetPair", [] { VLIBSZHASH *h = VLIBCSzHashAlloc(0); return VLIBCFileGetPair(kKeys, &h) == -1; }},
		{"VLIBCFileCheckKeyValue", [] { return VLIBCFileCheckKeyValue(kKeys, "other", "yes", 0) == 0; }},
		{"VLIBCFileIsSectionLine", [] { return VLIBCFileIsSectionLine("[a rather long section name]", 28) == 0; }},
		{"VLIBCFileMatchSection", [] { return VLIBCFileMatchSection("[a rather long section name]", 28, "a rather long section name") == 0; }},
		{"VLIBCFileEnumSection", [] { VLIBSZLIST *l = VLIBCSzListAlloc(0); return VLIBCFileEnumSection(kSections, &l) == -1; }},
		{"VLIBCFileGetSection", [] { VLIBSZHASH *h = VLIBCSzHashAlloc(0); return VLIBCFileGetSection(kSections, "global", &h) == -1; }},
		{"VLIBCFileWalkSections", [] { VLIBSZHASH *h = VLIBCSzHashAlloc(0); return VLIBCFileWalkSections(kSections, &h, [](const char *, int n, VLIBSZHASH **, void *) { return n < 0 ? -1 : 0; }, nullptr) == -1; }},
		{"VLIBCFileWalkSectionsIf", [] { VLIBSZHASH *h = VLIBCSzHashAlloc(0); return VLIBCFileWalkSectionsIf(kSections, &h, [](const char *, void *) { return 1; }, [](const char *, int n, VLIBSZHASH **, void *) { return n < 0 ? -1 : 0; }, nullptr) == -1; }},
		{"VLIBCFileGetSectionValue", [] { char v[128]; return VLIBCFileGetSectionValue(kSections, "global", "workgroup", v, sizeof v) == -1; }},
		{"VLIBCFileAddSection", [] { return VLIBCFileAddSection(kSections, "a new section", g_hash, nullptr) == -1; }},
		{"VLIBCFileSetSection", [] { return VLIBCFileSetSection(kSections, "global", nullptr, g_hash, nullptr) == -1; }},
		{"VLIBCFileRemoveSection", [] { return VLIBCFileRemoveSection(kSections, "share") == -1; }},
		{"VLIBCFileSetSectionValue", [] { return VLIBCFileSetSectionValue(kSections, "global", "workgroup", kLong, nullptr) == -1; }},
		{"VLIBCFileModifySection", [] { return VLIBCFileModifySection(kSections, "share", "a renamed share", g_hash, VLIBC_FILE_SECTION_SET, nullptr) == -1; }},
		{"VLIBCFileLineMatch", [] { return VLIBCFileLineMatch(kLong, "split", VLIBC_FILE_MATCH_CASELESS) == 0; }},
		{"VLIBCFileGetLine", [] { char b[128]; return VLIBCFileGetLine(kLines, "second", b, sizeof b, 0) == -1; }},
		{"VLIBCFileReadLines", [] { VLIBSZLIST *l = VLIBCSzListAlloc(0); return VLIBCFileReadLines(kLines, &l) == -1; }},
		{"VLIBCFileSetLine", [] { return VLIBCFileSetLine(kLines, "second", kLong, 0) == -1; }},
		{"VLIBCFileReplaceLine", [] { return VLIBCFileReplaceLine(kLines, "first line of the file", kLong, 1) == -1; }},
		{"VLIBCFileAddLine", [] { return VLIBCFileAddLine(kLines, "second", kLong, VLIBC_FILE_ADD_AFTER) == -1; }},
		{"VLIBCFileLineComment", [] { return VLIBCFileLineComment(kLines, "a commented line", 1) == -1; }},
		{"VLIBCFileExist", [] { return VLIBCFileExist(kKeys) == 0; }},
		{"VLIBCFileCheckDir", [] { return VLIBCFileCheckDir(kDir) == 0; }},
		{"VLIBCFileTouch", [] { return VLIBCFileTouch("/tmp/guard-walk/a-folder-of-fixtures/touched") == -1; }},
		{"VLIBCFileEnumDir", [] { VLIBSZLIST *l = VLIBCSzListAlloc(0); return VLIBCFileEnumDir(kDir, nullptr, &l, VLIBC_FILE_ENUM_REG) == -1; }},
		{"VLIBCFileTempfileOpen", [] {
			 // A local array gives each call a fresh, writable copy of the template, so the Xs can
			 // be replaced by the name chosen for the file.
			 char t[] = "/tmp/guard-walk/a-folder-of-fixtures/temp.XXXXXX";
			 FILE *f = VLIBCFileTempfileOpen(t);
			 if (f)
				 std::fclose(f);
			 return f == nullptr;
		 }},
		{"VLIBCSysRemove", {}}, // system calls only
		{"VLIBCSysRename", {}},
		{"VLIBCSysUnlink", {}},
		// file_stat.h
		{"VLIBCFileStat", [] { VEXOSTAT st; return VLIBCFileStat(kKeys, 0, &st) == -1; }},
		{"VLIBCFileStatCaseless", [] { VEXOSTAT st; return VLIBCFileStatCaseless("/tmp/guard-walk/a-folder-of-fixtures/SETTINGS.conf", 0, &st) == -1; }},
		{"VLIBCFileLStat", [] { VEXOSTAT st; return VLIBCFileLStat(kKeys, 0, &st) == -1; }},
		{"VLIBCFileLStatCaseless", [] { VEXOSTAT st; return VLIBCFileLStatCaseless("/tmp/guard-walk/a-folder-of-fixtures/Settings.CONF", 0, &st) == -1; }},
		{"VLIBCFileFStat", [] {
			 VEXOSTAT st;
			 // The tested function takes a descriptor, so the sample opens one by a direct system
			 // call, which makes no heap allocation that could be counted as the failing one.
			 const int fd = ::open(kKeys, O_RDONLY | O_CLOEXEC);
			 const int rc = VLIBCFileFStat(fd, 0, &st);
			 ::close(fd);
			 return rc == -1;
		 }},
		{"VLIBCFileCrtimeGet", [] { timespec ts; return VLIBCFileCrtimeGet(kKeys, nullptr, 0, &ts) == -1; }},
		// info.h
		{"VLIBCINFOSetKeyValue", [] { return VLIBCINFOSetKeyValue("a_long_setting_name", kLong) == -1; }},
		{"VLIBCINFORemoveKey", [] { return VLIBCINFORemoveKey("hostname") == -1; }},
		{"VLIBCSupportGet", [] { return VLIBCSupportGet("supportraid") == 0; }},
		{"VLIBCIsPlugarium", [] { return VLIBCIsPlugarium() == 0; }},
		{"VLIBCSupportDualHead", [] { return VLIBCSupportDualHead() == 0; }},
		{"VLIBCSupportUart2", [] { return VLIBCSupportUart2() == 0; }},
		{"VLIBCSupportRaid", [] { return VLIBCSupportRaid() == 0; }},
		{"VLIBCSupportUbifsVolume", [] { return VLIBCSupportUbifsVolume() == 0; }},
		{"VLIBCSerialSetup", {}}, // terminal settings only
		// lock.h
		{"VLIBCFileLock", [] { return VLIBCFileLock(VLIBC_LOCK_VEXOINFO | VLIBC_LOCK_EX, 1) == -1; }},
		{"VLIBCFileUnlock", [] { return VLIBCFileUnlock(VLIBC_LOCK_VEXOINFO) == -1; }},
		{"VLIBCFileLockCheckDir", [] { return VLIBCFileLockCheckDir() == -1; }},
		{"VLIBCFileLockCloseAll", [] { return VLIBCFileLockCloseAll() == -1; }},
		{"VLIBCFileLockTimeByFile", [] {
			 int fd = -1;
			 // The failure value here is 0, unlike VLIBCFileLock, whose failure is -1; the
			 // descriptor comes back through fd.
			 const bool failed = VLIBCFileLockTimeByFile("/tmp/guard-walk/a-folder-of-fixtures/a.lock", 1, 1, &fd) == 0;
			 // There is something to unlock just when the lock was taken. Giving it back keeps the
			 // next run of this sample from meeting a lock of its own.
			 if (!failed)
				 VLIBCFileUnlockByFile(fd);
			 return failed;
		 }},
		{"VLIBCFileUnlockByFile", {}}, // an unlock and a close
		// proc.h
		{"VLIBCProcForkEx", [] { return forked_failed(VLIBCProcForkEx(0)); }},
		{"VLIBCProcFork", [] { return forked_failed(VLIBCProcFork()); }},
		{"VLIBCProcForkNoWaitChild", [] {
			 const int rc = VLIBCProcForkNoWaitChild();
			 // As in forked_failed, 0 marks the child, which has to end before it can return to
			 // the walk; the parent goes on to the test for -1.
			 if (rc == 0)
				 ::_exit(0);
			 return rc == -1;
		 }},
		{"VLIBCExecl", [] { return VLIBCExecl("/bin/true", 0x1, "true", "an argument long enough", nullptr) == -1; }},
		{"VLIBCExec", [] { return VLIBCExec("/bin/true", "an argument long enough", nullptr, nullptr, nullptr) == -1; }},
		{"VLIBCExecv", [] {
			 // The casts are needed because the array holds char * while string literals are
			 // const. By convention the first entry repeats the program's name, and the null
			 // pointer ends the list.
			 char *argv[] = {const_cast<char *>("true"), const_cast<char *>("an argument long enough"), nullptr};
			 return VLIBCExecv("/bin/true", argv, 1) == -1;
		 }},
		{"VLIBCProcSystem", {}}, // system(3)
		{"VLIBCProcArgEscape", [] { char d[256]; return VLIBCProcArgEscape("an argument with 'quotes' and $signs", d, sizeof d) == -1; }},
		{"VLIBCProcAlive", {}}, // kill(2)
		{"VLIBCReadPidFile", [] { return VLIBCReadPidFile(kPidFile) == -1; }},
		{"VLIBCProcSignalByPidFile", [] { return VLIBCProcSignalByPidFile(kPidFile, 0) == -1; }},
		{"VLIBCProcAliveByPidFile", [] { return VLIBCProcAliveByPidFile(kPidFile) == 0; }},
		{"VLIBCProcIsRunningByName", [] { return VLIBCProcIsRunningByName("core_guard_tests") == 0; }},
		{"VLIBCProcModuleIsLoad", [] { return VLIBCProcModuleIsLoad("a_kernel_module_name") == -1; }},
		{"VLIBCProcGetByPid", [] { VLIBPROCINFO *i = nullptr; return VLIBCProcGetByPid(::getpid(), &i) == -1; }},
		{"VLIBCProcInfoFree", {}}, // frees only
		{"VLIBCProcMaxConnectionGet", [] { return VLIBCProcMaxConnectionGet() <= 0; }},
		// str.h
		{"VLIBCStrTrimSpace", [] { char s[] = "   a text with spaces around it   "; return VLIBCStrTrimSpace(s, nullptr) == -1; }},
		{"VLIBCStrSepNext", [] { char s[] = "one,two,three"; char *c = s; return VLIBCStrSepNext(&c, ",") == nullptr; }},
		{"VLIBCStrSep", [] { VLIBSZLIST *l = VLIBCSzListAlloc(0); return VLIBCStrSep(kLong, " ", &l) == -1; }},
		{"VLIBCStrTok", [] { VLIBSZLIST *l = VLIBCSzListAlloc(0); return VLIBCStrTok(kLong, " ", &l) == -1; }},
		{"VLIBCStrSepPair", [] { VLIBSZLIST *l = VLIBCSzListAlloc(0); return VLIBCStrSepPair("a-long-key-name=a long value", &l) == -1; }},
		{"VLIBCStrVPrintf", [] { char *b = nullptr; int cb = 0; return vprintf_into(&b, &cb, "%s %d", kLong, 42) == -1; }},
		{"VLIBCStrSet", [] { int cb = 0; return VLIBCStrSet(nullptr, &cb, nullptr, "%s", kLong) == nullptr; }},
		{"VLIBCStrGet", [] { return VLIBCStrGet("%s", kLong) == nullptr; }},
		{"VLIBCStrPut", {}}, // frees only
		{"VLIBCStrCat", [] { char *b = nullptr; int cb = 0; return VLIBCStrCat(&b, &cb, kLong) == -1; }},
		{"VLIBCStrReplace", [] { char o[256]; return VLIBCStrReplace(const_cast<char *>(kLong), "words", "many words", o, sizeof o) == -1; }},
		{"VLIBCStrDelete", [] { char o[256]; return VLIBCStrDelete(const_cast<char *>(kLong), "words", o, sizeof o) == -1; }},
		{"VLIBCStrCaseLower", [] { char o[256]; return VLIBCStrCaseLower("A TEXT IN UPPER CASE, LONG ENOUGH", 0, o, sizeof o) == nullptr; }},
		{"VLIBCStrDecodeColon", [] { char o[256]; return VLIBCStrDecodeColon("a\\:colon\\:encoded\\:text", o, sizeof o) == -1; }},
		{"VLIBCCheckAndRealloc", [] { void *p = nullptr; int cb = 0; return VLIBCCheckAndRealloc(&p, &cb, 256) == -1; }},
		{"VLIBCRealloc", [] { return VLIBCRealloc(nullptr, 256) == nullptr; }},
		// sysevent.h
		{"VEXOSyseventEmit", [] { return VEXOSyseventEmit("an-event-with-a-long-name", g_hash, 0) == -1; }},
		// szhash.h
		{"VLIBCSzHashAlloc", [] { return VLIBCSzHashAlloc(0) == nullptr; }},
		{"VLIBCSzHashAllocator", [] { return VLIBCSzHashAllocator(16, 256) == nullptr; }},
		{"VLIBCSzHashFree", {}}, // frees only
		{"VLIBCSzHashSetValue", [] { return VLIBCSzHashSetValue(&g_hash, "a new key of some length", kLong) == -1; }},
		{"VLIBCSzHashGetValue", [] { return VLIBCSzHashGetValue(g_hash, "workgroup") == nullptr; }},
		{"VLIBCSzHashRemoveKey", [] { return VLIBCSzHashRemoveKey(g_hash, "workgroup") == nullptr; }},
		{"VLIBCHashRemoveAll", [] { VLIBCHashRemoveAll(g_hash); return false; }},
		{"VLIBCSzHashPairNum", {}}, // a field
		{"VLIBCSzHashPairCount", {}},
		{"VLIBCSzHashEnumKey", [] { VLIBSZLIST *l = VLIBCSzListAlloc(0); return VLIBCSzHashEnumKey(g_hash, &l) == -1; }},
		{"VLIBCSzHashFileWrite", [] {
			 // Each run starts from an empty file, since the mode w cuts it to nothing; the e is
			 // the C library's close-on-exec flag, which keeps the stream out of programs started
			 // by exec.
			 FILE *f = std::fopen("/tmp/guard-walk/a-folder-of-fixtures/hash.out", "we");
			 const int rc = VLIBCSzHashFileWrite(f, "a section", g_hash, nullptr);
			 std::fclose(f);
			 return rc == -1;
		 }},
		{"VLIBCFileCheckFormat", [] { return VLIBCFileCheckFormat("%s = \"%s\"\n") == -1; }},
		// szlist.h
		{"VLIBCSzListAlloc", [] { return VLIBCSzListAlloc(0) == nullptr; }},
		{"VLIBCSzListFree", {}}, // frees only
		{"VLIBCSzListGet", {}},  // an index
		{"VLIBCSzListInsert", [] { return VLIBCSzListInsert(&g_list, 1, kLong) == -1; }},
		{"VLIBCSzListPush", [] { return VLIBCSzListPush(&g_list, kLong) == -1; }},
		{"VLIBCSzListUnshift", [] { return VLIBCSzListUnshift(&g_list, kLong) == -1; }},
		{"VLIBCSzListRemove", [] { return VLIBCSzListRemove(g_list, 0) == nullptr; }},
		{"VLIBCSzListShift", [] { return VLIBCSzListShift(g_list) == nullptr; }},
		{"VLIBCSzListPop", [] { return VLIBCSzListPop(g_list) == nullptr; }},
		{"VLIBCSzListRemoveAll", [] { VLIBCSzListRemoveAll(g_list); return false; }},
		{"VLIBCSzListFind", [] { return VLIBCSzListFind(g_list, "the third item") == -1; }},
		{"VLIBCSzListCaseFind", [] { return VLIBCSzListCaseFind(g_list, "THE THIRD ITEM") == -1; }},
		{"VLIBCSzListSortItems", [] { VLIBCSzListSortItems(g_list, 1); return false; }},
		{"VLIBCSzListJoin", [] { char *b = nullptr; int cb = 0; return VLIBCSzListJoin(g_list, ", ", &b, &cb) == -1; }},
		{"VLIBCSzListAnd", [] { return VLIBCSzListAnd(g_list, g_other, 0) == nullptr; }},
		{"VLIBCSzListExpand", [] { return VLIBCSzListExpand(g_list) == nullptr; }},
		// unicode.h
		{"VLIBCUnicodeGetLocale", [] { const char *l; return VLIBCUnicodeGetLocale(1, &l) == -1; }},
		{"VLIBCUnicodeOpenCollator", [] { return VLIBCUnicodeOpenCollator() == nullptr; }},
		{"VLIBCUnicodeUTF16StrUpper", [] { UChar *d = nullptr; return VLIBCUnicodeUTF16StrUpper(kUpper, &d, 0) == -1; }},
		{"VLIBCUnicodeUTF8StrCaseCmp", [] { return VLIBCUnicodeUTF8StrCaseCmp("Ärger mit Straße", "ärger mit STRASSE") == -2; }},
		{"VLIBCUnicodeUTF8StrUpper", [] { char d[256]; return VLIBCUnicodeUTF8StrUpper("ärger mit straße und noch mehr", d, sizeof d) == -1; }},
		{"VLIBCUnicodeUTF8StrCountChar", [] { return VLIBCUnicodeUTF8StrCountChar("ärger mit straße und noch mehr") == -1; }},
	};
}

// Gives the walk its access to the error state: how to read it, how to clear it, and the code that
// has to go with a failure value. Clearing matters because the state outlasts a call, so an old
// no-memory code could pass for a new one.
const testkit::alloc_walk::ErrorState kError{VLIBCErrGet, [] { VLIBCErrSet(0); }, VLIBC_ERR_NO_MEMORY};

// Joins the parts into tests under the name CoreGuard. table and lay_fixture are passed by name,
// not called here, so the fixture can be laid before the first allocation is made to fail. A
// function added to the library's C interface also needs a row in table().
TESTKIT_ALLOC_WALK_TESTS(CoreGuard, CORE_LIBRARY, table, lay_fixture, kError);

} // namespace
