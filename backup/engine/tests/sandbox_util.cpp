// The engine's small helpers in an appliance root: new names for clashing accounts, folder
// removal and creation, archives through the real tar, program output, free space as the
// file system reports it, port lists and name-list mapping.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "confbkp_fixture.hpp"
#include "testkit/inside.hpp"
#include "testkit/kemu.hpp"
#include "testkit/log_lines.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/tempdir.hpp"
#include "vexobackup/confbkp_util.h"
#include "vexocore/error.h"

namespace vexo::test::backup {

namespace {

// "name_1" ... "name_<last>".
std::vector<std::string> numbered(const std::string &name, int last)
{
	std::vector<std::string> out;
	for (int i = 1; i <= last; i++)
		out.push_back(name + "_" + std::to_string(i));
	return out;
}

// The caller owns the list and frees it with VLIBCSzListFree. Push gets the address of the pointer
// and may change it, so the value to hand back is the one after the last push.
VLIBSZLIST *list_from(const std::vector<std::string> &items)
{
	VLIBSZLIST *list = VLIBCSzListAlloc(512);
	for (auto &s : items)
		VLIBCSzListPush(&list, s.c_str());
	return list;
}

// The suffix is "_" and a number, and max limits the whole name. "abc" at most 6 leaves 6 - 3 - 1
// = 2 digits, so 1 to 99; at most 5 leaves one digit, so 1 to 9; at most 4 leaves none and the
// result is null.
TEST(NewName, TheFirstFreeNumberWithinTheCharacterLimit)
{
	const struct {
		const char *name;
		// size counts bytes with the closing NUL, max counts characters. "äbc_10" is 6 characters
		// but 7 bytes and still passes max 6, while size 5 leaves 4 bytes of "abcdef" and no
		// suffix at all.
		int size, max;
		// A number is free when neither list holds it: with 1 and 2 in the first and 3 in the
		// second, the answer is 4. A name standing in both lists does no harm.
		std::vector<std::string> taken1, taken2;
		const char *expected; // nullptr: no name
	} kCases[] = {
		{"abc", 492, 6, {}, {}, "abc_1"},
		{"abc", 492, 6, {"ABC_1", "abc_2"}, {"Abc_3"}, "abc_4"}, // compared without case
		{"abc", 492, 6, numbered("abc", 98), {}, "abc_99"},
		{"abc", 492, 6, numbered("abc", 99), {}, nullptr}, // three characters, at most 6: 1 to 99
		{"abc", 492, 5, numbered("abc", 8), {}, "abc_9"},
		{"abc", 492, 4, {}, {}, nullptr}, // no room for a number
		{"abcdefg", 492, 4, {}, {}, nullptr},
		{"äbc", 492, 6, numbered("äbc", 9), {}, "äbc_10"}, // characters, not bytes
		{"ÄBC", 492, 6, {"äbc_1"}, {}, "ÄBC_2"},
		{"a", 492, 64, numbered("a", 3), numbered("a", 2), "a_4"},
		{"abcdef", 5, 64, {}, {}, "abcd"}, // cut to the buffer
	};
	for (const auto &c : kCases) {
		VLIBSZLIST *l1 = list_from(c.taken1), *l2 = list_from(c.taken2);
		char *got = VEXOConfbkpNewNameGet(c.name, c.size, c.max, l1, l2);
		if (c.expected)
			EXPECT_STREQ(got, c.expected) << c.name << " max " << c.max;
		else
			EXPECT_EQ(got, nullptr) << c.name << " max " << c.max << ": " << (got ? got : "");
		// The name comes from the heap and belongs to the caller; for the rows without a name this
		// is free(nullptr), which does nothing.
		std::free(got);
		VLIBCSzListFree(l1);
		VLIBCSzListFree(l2);
	}
}

// maxI in the message is the bound the search stops before, ten to the power of the digits left.
// No digit gives 1, so nothing is tried; one digit gives 10, and with 1 to 9 taken the search ends
// at i=10.
TEST(NewName, AFailureNamesTheLastNumberTried)
{
	testkit::SyslogCapture log("/dev/log");
	EXPECT_EQ(VEXOConfbkpNewNameGet("abc", 492, 4, nullptr, nullptr), nullptr);
	VLIBSZLIST *taken = list_from(numbered("abc", 9));
	EXPECT_EQ(VEXOConfbkpNewNameGet("abc", 492, 5, taken, nullptr), nullptr);
	VLIBCSzListFree(taken);
	// A null name gives null as well, and both taken lists may be null, as the first call shows.
	EXPECT_EQ(VEXOConfbkpNewNameGet(nullptr, 492, 5, nullptr, nullptr), nullptr);
	const auto r = log.records();
	EXPECT_TRUE(testkit::logged(r, "new_name.cpp", "Fail to get a new name, szOldName=[abc], i=[1], maxI=[1]"));
	EXPECT_TRUE(testkit::logged(r, "new_name.cpp", "Fail to get a new name, szOldName=[abc], i=[10], maxI=[10]"));
}

// The link to the outside folder lies two levels down, so the rule against following links is
// tested inside the recursion and not just for the path given.
TEST(RemoveAll, RemovesTheTreeAndOnlyTheLinkToAnOutsideFolder)
{
	for (const char *d : {"/tmp/outside", "/tmp/tree", "/tmp/tree/sub", "/tmp/tree/sub/deeper"})
		ASSERT_EQ(::mkdir(d, 0755), 0);
	testkit::write_file("/tmp/outside/keep", "kept");
	testkit::write_file("/tmp/tree/a", "a");
	testkit::write_file("/tmp/tree/sub/deeper/b", "b");
	ASSERT_EQ(::symlink("/tmp/outside", "/tmp/tree/sub/link"), 0);
	// A check that follows links would take a dangling one for missing and leave it, and then the
	// folder around it could not be removed.
	ASSERT_EQ(::symlink("/tmp/nowhere", "/tmp/tree/dangling"), 0);
	EXPECT_EQ(ConfBkpRemoveAll("/tmp/tree"), 0);
	EXPECT_FALSE(testkit::exists("/tmp/tree"));
	EXPECT_EQ(testkit::read_file("/tmp/outside/keep"), "kept");

	// A link given itself goes, its folder stays; a missing path is no failure.
	ASSERT_EQ(::symlink("/tmp/outside", "/tmp/link"), 0);
	EXPECT_EQ(ConfBkpRemoveAll("/tmp/link"), 0);
	EXPECT_TRUE(testkit::exists("/tmp/outside/keep"));
	EXPECT_EQ(ConfBkpRemoveAll("/tmp/missing"), 0);
	testkit::write_file("/tmp/file", "x");
	EXPECT_EQ(ConfBkpRemoveAll("/tmp/file"), 0);
	EXPECT_FALSE(testkit::exists("/tmp/file"));
}

TEST(CreateDir700, MakesOneLevelAndRefusesWhatIsNoFolder)
{
	testkit::SyslogCapture log("/dev/log");
	EXPECT_EQ(ConfBkpCreateDir700("/tmp/new"), 0);
	struct stat st {};
	ASSERT_EQ(::stat("/tmp/new", &st), 0);
	// The mask takes in the setuid, setgid and sticky bits too, so the mode must be exactly 0700
	// with none of them set.
	EXPECT_EQ(st.st_mode & 07777, 0700u);
	// A folder that is already there counts as success, so callers need not check first.
	EXPECT_EQ(ConfBkpCreateDir700("/tmp/new"), 0);
	ASSERT_EQ(::symlink("/tmp/new", "/tmp/link"), 0);
	EXPECT_EQ(ConfBkpCreateDir700("/tmp/link"), -1); // a link to a folder is no folder
	EXPECT_EQ(ConfBkpCreateDir700("/tmp/link//"), -1); // nor with a trailing "/" that lstat would follow
	testkit::write_file("/tmp/file", "x");
	EXPECT_EQ(ConfBkpCreateDir700("/tmp/file"), -1);
	// The parent "/tmp/a" is missing and is not made, so mkdir ends with ENOENT, the 2 in the
	// message expected below.
	EXPECT_EQ(ConfBkpCreateDir700("/tmp/a/b"), -1);
	const auto r = log.records();
	EXPECT_TRUE(testkit::logged(r, "file.cpp", "[/tmp/link] is not directory"));
	EXPECT_TRUE(testkit::logged(r, "file.cpp", "mkdir [/tmp/a/b] failed, err=[2/No such file or directory]"));
}

// It returns void because the ASSERT macros need that; a failed one leaves this helper, not the
// test that called it. Call it once per root, as mkdir fails on a folder that exists.
void lay_backup_folder()
{
	ASSERT_EQ(::mkdir("/tmp/work", 0755), 0);
	ASSERT_EQ(::mkdir("/tmp/work/ConfigBkp", 0700), 0);
	ASSERT_EQ(::mkdir("/tmp/work/ConfigBkp/sub", 0700), 0);
	testkit::write_file("/tmp/work/ConfigBkp/config_info", "version=\"4\"\n");
	testkit::write_file("/tmp/work/ConfigBkp/sub/b", "b");
}

TEST(Tar, PacksTheFolderUnderItsNameAndUnpacksIt)
{
	lay_backup_folder();
	ASSERT_EQ(ConfBkpTarDir("/tmp/work/ConfigBkp", "/tmp/out.qcf"), 0);
	const auto list = testkit::run_program({"tar", "-tzf", "/tmp/out.qcf"});
	// The first entry is the bare folder name, without "/tmp/work", so unpacking puts ConfigBkp
	// straight below the destination.
	EXPECT_EQ(list.out.substr(0, list.out.find('\n')), "ConfigBkp/");
	ASSERT_EQ(::mkdir("/tmp/dst", 0755), 0);
	ASSERT_EQ(ConfBkpUntarDir("/tmp/out.qcf", "/tmp/dst"), 0);
	EXPECT_EQ(testkit::read_file("/tmp/dst/ConfigBkp/config_info"), "version=\"4\"\n");
	EXPECT_EQ(testkit::read_file("/tmp/dst/ConfigBkp/sub/b"), "b");

	testkit::write_file("/tmp/bad.qcf", "not an archive");
	EXPECT_EQ(ConfBkpUntarDir("/tmp/bad.qcf", "/tmp/dst"), -1);
	EXPECT_EQ(ConfBkpUntarDir(nullptr, "/tmp/dst"), -1);
}

TEST(Tar, AFailedTarIsAFailureAlsoWhenChildrenAreIgnored)
{
	testkit::SyslogCapture log("/dev/log");
	// The source path is split at a "/" into the parent folder and the name to pack, so a bare
	// name is refused.
	EXPECT_EQ(ConfBkpTarDir("ConfigBkp", "/tmp/out.qcf"), -1);
	EXPECT_EQ(ConfBkpTarDir("/tmp/missing/ConfigBkp", "/tmp/out.qcf"), -1);
	// The web API's workers ignore their children's ends: the status must still be had.
	struct sigaction ign {}, old {};
	ign.sa_handler = SIG_IGN;
	// With SIGCHLD ignored or this flag set, the kernel keeps no status of an ended child and
	// waitpid fails with ECHILD. A helper that just waits could not tell a good tar from a failed
	// one.
	ign.sa_flags = SA_NOCLDWAIT;
	ASSERT_EQ(::sigaction(SIGCHLD, &ign, &old), 0);
	EXPECT_EQ(ConfBkpTarDir("/tmp/missing/ConfigBkp", "/tmp/out.qcf"), -1);
	lay_backup_folder();
	// Success is checked under the same setting as the failure above, so a helper that reports
	// every lost status as an error would not pass.
	EXPECT_EQ(ConfBkpTarDir("/tmp/work/ConfigBkp", "/tmp/out.qcf"), 0);
	VLIBSZLIST *out = VLIBCSzListAlloc(512);
	char *const argv[] = {const_cast<char *>("/bin/sh"), const_cast<char *>("-c"), const_cast<char *>("kill -9 $$"),
			      nullptr};
	// A child ended by a signal has no exit code and counts as a failure, unlike the plain "exit
	// 3" in the ExecOut test, which returns 0.
	EXPECT_EQ(ConfBkpExecOut(argv, &out), -1);
	VLIBCSzListFree(out);
	struct sigaction now {};
	::sigaction(SIGCHLD, nullptr, &now);
	// The helper may change the SIGCHLD handling while it runs, but the caller's handler and flags
	// must be back when it returns.
	EXPECT_EQ(now.sa_handler, SIG_IGN);
	EXPECT_TRUE(now.sa_flags & SA_NOCLDWAIT);
	::sigaction(SIGCHLD, &old, nullptr);
	const auto r = log.records();
	EXPECT_TRUE(testkit::logged(r, "file.cpp", "There's no '/' in szSrcPath=[ConfigBkp]"));
	// Two, because the missing parent is tried once with the default handling and once with
	// SIGCHLD ignored; the path without "/" logs another message.
	EXPECT_EQ(testkit::count_logged(testkit::unlined(r), "file.cpp:N Tar failed, szSrcParentPath=[/tmp/missing], "
							     "szDestTar=[/tmp/out.qcf], szSrcDirName=[ConfigBkp], exit(N)"),
		  2);
}

TEST(ExecOut, CollectsEveryTrimmedLineWhateverTheExitCode)
{
	VLIBSZLIST *out = VLIBCSzListAlloc(512);
	// The shell prints " a ", a tab and "b", an empty line, and "c" without a line end. The empty
	// line is kept, the unended last one counts, and what goes to stderr stays out of the list.
	char *const argv[] = {const_cast<char *>("/bin/sh"), const_cast<char *>("-c"),
			      const_cast<char *>("printf ' a \\n\\tb\\n\\nc'; echo noise >&2; exit 3"), nullptr};
	EXPECT_EQ(ConfBkpExecOut(argv, &out), 0);
	EXPECT_EQ(joined(out), "a,b,,c");
	VLIBCSzListFree(out);

	// More than a pipe holds: read while it runs.
	out = VLIBCSzListAlloc(512);
	// The lines make 188890 bytes, more than the usual 64 KiB of a Linux pipe. A helper that
	// waited for the child before reading would hang, with the child blocked on its write.
	char *const many[] = {const_cast<char *>("/bin/sh"), const_cast<char *>("-c"),
			      const_cast<char *>("i=0; while [ $i -lt 20000 ]; do echo line$i; i=$((i+1)); done"), nullptr};
	EXPECT_EQ(ConfBkpExecOut(many, &out), 0);
	ASSERT_EQ(out->nItem, 20000);
	EXPECT_STREQ(VLIBCSzListGet(out, 19999), "line19999");
	VLIBCSzListFree(out);

	EXPECT_EQ(ConfBkpExecOut(argv, nullptr), -1);
	// The error code is that of the last failing call, so it is checked before anything else can
	// replace it.
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

TEST(Space, OneMebibyteEachSideOfTheFreeSpace)
{
	ASSERT_EQ(::mkdir("/tmp/vol", 0755), 0);
	// 100 MiB and 1020 KiB free: whole MiB count.
	testkit::kemu_configure("statfs /tmp/vol bsize=4096 blocks=100000 bavail=25855\n");
	// 25855 blocks of 4 KiB are 103420 KiB, which rounds down to 100 MiB. The free space must be
	// greater than the size asked for, so 99 passes and 100 does not.
	EXPECT_EQ(VEXOBkpHasEnoughSpace("/tmp/vol", 99), 0);
	EXPECT_EQ(VEXOBkpHasEnoughSpace("/tmp/vol", 100), -1); // exactly the free MiB is not enough
	EXPECT_EQ(VEXOBkpHasEnoughSpace("/tmp/vol", 101), -1);
	// Sizes past 32 bits.
	testkit::kemu_configure("statfs /tmp/vol bsize=65536 blocks=4000000000 bavail=3000000000\n");
	// 3000000000 blocks of 64 KiB are 187500000 MiB, so one less is the largest size that fits.
	// The product in bytes, about 1.97e14, would be cut in 32-bit arithmetic.
	EXPECT_EQ(VEXOBkpHasEnoughSpace("/tmp/vol", 187499999ULL), 0);
	EXPECT_EQ(VEXOBkpHasEnoughSpace("/tmp/vol", 187500000ULL), -1);
	// Free space that cannot be read is a failure even when no room is asked for.
	EXPECT_EQ(VEXOBkpHasEnoughSpace("/tmp/missing", 0), -1);
}

TEST(PortList, AppendsAtTheTail)
{
	CONFBKP_PORT *list = nullptr;
	EXPECT_EQ(ConfbkpPortSet(&list, 21, "ftp"), 0);
	EXPECT_EQ(ConfbkpPortSet(&list, 5005, "webdav"), 0);
	EXPECT_EQ(ConfbkpPortSet(&list, 1, nullptr), -1);
	ASSERT_NE(list, nullptr);
	ASSERT_NE(list->next, nullptr);
	EXPECT_STREQ(list->szService, "ftp");
	EXPECT_EQ(list->next->port, 5005);
	// The refused call with a null service must not have left a half-filled node at the tail.
	EXPECT_EQ(list->next->next, nullptr);
	while (list) {
		// Nodes and service names are separate heap blocks, and next has to be read before its
		// node is freed.
		CONFBKP_PORT *next = list->next;
		std::free(list->szService);
		std::free(list);
		list = next;
	}
}

// Upper-cases every name; fails on "bad".
int upper(VEXO_CONFBKP *, VLIBSZLIST *in, VLIBSZLIST **out)
{
	for (int i = 0; i < in->nItem; i++) {
		std::string s = VLIBCSzListGet(in, i);
		// In "amy,bad" the name AMY is already in out when this fails, so the empty text expected
		// there shows that a partial result is dropped.
		if (s == "bad")
			return -1;
		// toupper is undefined for negative values other than EOF, which a plain char holding a
		// UTF-8 byte can be, hence the cast.
		for (char &ch : s)
			ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
		// Empty names are left out here, so "amy,,bob" gives two names however the split treats
		// the gap.
		if (!s.empty())
			VLIBCSzListPush(out, s.c_str());
	}
	return 0;
}

TEST(StrSepTrans, MapsTheNamesOfAListText)
{
	testkit::SyslogCapture log("/dev/log");
	const struct {
		const char *in, *out;
		int rc;
	} kCases[] = {
		{"amy,bob", "AMY,BOB", 0},
		{"amy,,bob", "AMY,BOB", 0},
		{"", "", 0},
		{",", "", 0},
		{"amy,bad", "", -1},
	};
	for (const auto &c : kCases) {
		// The text must be on the heap, as the function gets its address and may put another
		// string in its place; whatever is there afterwards is freed below.
		char *text = ::strdup(c.in);
		EXPECT_EQ(ConfbkpStrSepTrans(upper, nullptr, ",", &text), c.rc) << c.in;
		// After a failure the text is an empty string, neither null nor the old names.
		EXPECT_STREQ(text, c.out) << c.in;
		std::free(text);
	}
	char *slot = ::strdup("old");
	EXPECT_STREQ(ConfbkpStrDup(&slot, "new"), "new");
	EXPECT_STREQ(slot, "new");
	// One free is enough here: the slot owns the new string, and the old one is the business of
	// ConfbkpStrDup.
	std::free(slot);
	EXPECT_TRUE(testkit::logged(log.records(), "util.cpp", "funcTrans() failed"));
}

} // namespace

} // namespace vexo::test::backup
