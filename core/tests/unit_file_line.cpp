/*
 * Checks the line-based file calls and a few path helpers, mostly against real files in a
 * temporary directory. Matching comes first, on bare strings, since several later calls pick their
 * lines by pattern and flags too. Each editing test builds a closure that takes only a path and
 * passes a table of them to core::run_all; a row holds a label, the content before (null for no
 * file), the edit, the content after, the result and, on failure, the error code.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "file_cases.hpp"
#include "helpers.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexocore/file.h"

namespace vexo::test::core {

namespace {

TEST(FileLineMatch, ContainsBeginsEndsWithOrWithoutCase)
{
	// A leading # or ; hides a line only in the first column: "#hosts" gives 0 but " #hosts" gives
	// 1. END ignores the trailing newline, and BEGIN with END asks for the whole line, so "dns x"
	// fails. Adding 0x400 to 0x2 lets "hosts" match "Hosts".
	const struct {
		const char *line, *pattern;
		int flags, want;
	} cases[] = {
		{"Hosts: files", "hosts", 0x402, 1},
		{"Hosts: files", "hosts", 0x2, 0},
		{"hosts: files dns\n", "dns", 0, 1},
		{"hosts: files dns\n", "dns", VLIBC_FILE_MATCH_END, 1},
		{"hosts: files dns\n", "files", VLIBC_FILE_MATCH_END, 0},
		{"ns", "dns", VLIBC_FILE_MATCH_END, 0}, // shorter than the pattern
		{"dns", "dns", VLIBC_FILE_MATCH_BEGIN | VLIBC_FILE_MATCH_END, 1},
		{"dns x", "dns", VLIBC_FILE_MATCH_BEGIN | VLIBC_FILE_MATCH_END, 0},
		{" hosts", "hosts", VLIBC_FILE_MATCH_BEGIN, 0},
		{"#hosts", "hosts", 0, 0},
		{";hosts", "hosts", 0, 0},
		{" #hosts", "hosts", 0, 1},
		{"STRASSE=1", "straße", VLIBC_FILE_MATCH_CASELESS, 1},
		{"x", "", 0, 1},
	};
	for (auto &c : cases)
		EXPECT_EQ(VLIBCFileLineMatch(c.line, c.pattern, c.flags), c.want) << c.line << " / " << c.pattern;
	// The byte 0xff is not valid UTF-8, so it cannot be case-folded. The result is 0 as for a
	// plain mismatch, and the error code tells the two apart.
	EXPECT_EQ(VLIBCFileLineMatch("\xff", "a", VLIBC_FILE_MATCH_CASELESS), 0);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_UNICODE);
}

TEST(FileGetLine, CopiesTheFirstOrLastMatchWithoutItsNewline)
{
	testkit::TempDir dir;
	const std::string path = dir / "f";
	testkit::write_file(path, "#server a\nserver b\nserver cc");
	char buf[16];
	// The result is the text length plus one for the terminator: 8 + 1 here, and 9 + 1 for "server
	// cc", which has no newline in the file.
	EXPECT_EQ(VLIBCFileGetLine(path.c_str(), "server", buf, sizeof buf, 0), 9);
	EXPECT_STREQ(buf, "server b");
	EXPECT_EQ(VLIBCFileGetLine(path.c_str(), "server", buf, sizeof buf, VLIBC_FILE_LAST), 10);
	EXPECT_STREQ(buf, "server cc");
	EXPECT_EQ(VLIBCFileGetLine(path.c_str(), "SERVER B", buf, sizeof buf, VLIBC_FILE_MATCH_CASELESS), 9);
	// "server cc" needs 10 bytes with its terminator, so a buffer of 9 fails instead of
	// truncating.
	EXPECT_EQ(VLIBCFileGetLine(path.c_str(), "server", buf, 9, VLIBC_FILE_LAST), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BUF_TOO_SMALL);
	EXPECT_EQ(VLIBCFileGetLine(path.c_str(), "other", buf, sizeof buf, 0), 0);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NOT_FOUND);
	EXPECT_EQ(VLIBCFileGetLine((dir / "none").c_str(), "x", buf, sizeof buf, 0), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_OPEN);
}

TEST(FileReadLines, PushesLinesInPiecesOf1023Bytes)
{
	testkit::TempDir dir;
	const std::string path = dir / "f";
	const std::string long_line(1500, 'x');
	testkit::write_file(path, "a\n\n" + long_line + "\nlast");
	VLIBSZLIST *list = VLIBCSzListAlloc(0);
	EXPECT_EQ(VLIBCFileReadLines(path.c_str(), &list), 0);
	// The 1500-byte line arrives as 1023 bytes, then 477 bytes and its newline. An item without a
	// final newline is either a piece with more to follow or the end of a file that lacks one.
	EXPECT_EQ(core::items(list),
		  (core::Items{"a\n", "\n", long_line.substr(0, 1023), long_line.substr(1023) + "\n", "last"}));
	EXPECT_EQ(VLIBCFileReadLines((dir / "none").c_str(), &list), -1);
	VLIBCSzListFree(list);
}

TEST(FileSetLine, ReplacesOrDropsOneMatchingLine)
{
	auto set = [](const char *pattern, const char *line, int flags = 0) {
		return [=](const char *p) { return VLIBCFileSetLine(p, pattern, line, flags); };
	};
	// A null line deletes the match. A rewritten last line gains a newline: "a 2" becomes "x\n". A
	// missing file is created and counts as success even with no line to write, while an existing
	// file without a match keeps its content and gives 0.
	core::run_all({
		{"first", "a 1\nb\na 2\n", set("a", "x"), "x\nb\na 2\n", 1},
		{"last", "a 1\nb\na 2", set("a", "x", VLIBC_FILE_LAST), "a 1\nb\nx\n", 1},
		{"dropped", "a 1\nb\n", set("a", nullptr), "b\n", 1},
		{"begins with", "ba\nab\n", set("a", "x", VLIBC_FILE_MATCH_BEGIN), "ba\nx\n", 1},
		{"comments skipped", "#a\n", set("a", "x"), "#a\n", 0, VLIBC_ERR_NOT_FOUND},
		{"missing file", nullptr, set("a", "x"), "x\n", 1},
		{"missing file, no line", nullptr, set("a", nullptr), "", 1},
	});
}

TEST(FileReplaceLine, ReplacesWholeEqualLinesUpToAMaximum)
{
	auto rep = [](const char *old_line, const char *new_line, int max) {
		return [=](const char *p) { return VLIBCFileReplaceLine(p, old_line, new_line, max); };
	};
	// The old text must equal the whole line, so "x " and "xx" stay. The result counts the lines
	// replaced, or with a maximum of 0 the lines found. With a maximum of 2, lines one and three
	// change and the fourth keeps even its missing newline. Unlike the set call, a missing file is
	// an error.
	core::run_all({
		{"count only", "x\nx\n", rep("x", "y", 0), "x\nx\n", 2},
		{"up to the maximum", "x\nx \nx\nx", rep("x", "y", 2), "y\nx \ny\nx", 2},
		{"all, last without newline", "x\nx", rep("x", "y", 5), "y\ny\n", 2},
		{"dropped", "x\na\n", rep("x", nullptr, 1), "a\n", 1},
		{"none", "xx\n", rep("x", "y", 1), "xx\n", 0, VLIBC_ERR_NOT_FOUND},
		{"none, counting", "xx\n", rep("x", "y", 0), "xx\n", 0, VLIBC_ERR_NOT_FOUND},
		{"missing file", nullptr, rep("x", "y", 1), nullptr, -1, VLIBC_ERR_OPEN},
	});
}

TEST(FileAddLine, InsertsBeforeOrAfterTheMatchOrAtEitherEnd)
{
	auto add = [](const char *pattern, const char *text, int flags) {
		return [=](const char *p) { return VLIBCFileAddLine(p, pattern, text, flags); };
	};
	const int after = VLIBC_FILE_ADD_AFTER, last = VLIBC_FILE_LAST;
	// A null pattern means the start of the file, or its end with VLIBC_FILE_ADD_AFTER. Adding
	// behind an unterminated last line must end that line first, or the two would join. A pattern
	// without a match adds nothing, yet on a missing file the text is still written.
	core::run_all({
		{"start of file", "a\nb\n", add(nullptr, "n", 0), "n\na\nb\n", 1},
		{"end of file", "a\nb\n", add(nullptr, "n", after), "a\nb\nn\n", 1},
		{"end of file without newline", "a\nb", add(nullptr, "n", after), "a\nb\nn\n", 1},
		{"before the first match", "a\nb\na\n", add("a", "n", 0), "n\na\nb\na\n", 1},
		{"before the last match", "a\nb\na\n", add("a", "n", last), "a\nb\nn\na\n", 1},
		{"after the first match", "a\nb\na\n", add("a", "n", after), "a\nn\nb\na\n", 1},
		{"after the last line", "a\nb\na", add("a", "n", after | last), "a\nb\na\nn\n", 1},
		{"no match", "b\n", add("a", "n", 0), "b\n", 0, VLIBC_ERR_NOT_FOUND},
		{"missing file", nullptr, add("a", "n", 0), "n\n", 1},
		{"missing file, at the end", nullptr, add(nullptr, "n", after), "n\n", 1},
		{"empty file", "", add(nullptr, "n", 0), "n\n", 1},
	});
}

TEST(FileLineComment, CommentsAndUncommentsLinesHoldingTheText)
{
	auto com = [](const char *text, int un) { return [=](const char *p) { return VLIBCFileLineComment(p, text, un); }; };
	// Commenting puts # in column one, ahead of any indent, and passes over lines already
	// commented. Uncommenting needs the # first on the line, blanks aside, with the text after it,
	// so "dns #x" does not qualify.
	core::run_all({
		{"comment", "  hosts: dns\n#dns\n", com("dns", 0), "#  hosts: dns\n#dns\n", 1},
		{"uncomment", "  hosts: dns\n#dns\n", com("dns", 1), "  hosts: dns\ndns\n", 1},
		{"uncomment drops blanks", " # \tserver dns\n#other\n", com("dns", 1), "server dns\n#other\n", 1},
		{"nothing to do", "#dns\n", com("dns", 0), "#dns\n", 0, VLIBC_ERR_NOT_FOUND},
		{"text only before the #", "dns #x\n", com("dns", 1), "dns #x\n", 0, VLIBC_ERR_NOT_FOUND},
	});
}

TEST(FileUtilities, ExistCheckDirAndTouch)
{
	testkit::TempDir dir;
	const std::string file = dir / "f";
	testkit::write_file(file, "keep");
	::symlink("f", (dir / "l").c_str());
	EXPECT_EQ(VLIBCFileExist(file.c_str()), 1);
	EXPECT_EQ(VLIBCFileExist((dir / "l").c_str()), 1);
	EXPECT_EQ(VLIBCFileExist(dir.path().c_str()), 0);
	EXPECT_EQ(VLIBCFileExist(nullptr), 0);

	EXPECT_EQ(VLIBCFileCheckDir(dir.path().c_str()), 1);
	EXPECT_EQ(VLIBCFileCheckDir(file.c_str()), 0);
	for (const char *bad : {"/", "relative", ""}) {
		// Clears the code so that one left by the previous path cannot pass the check.
		VLIBCErrSet(0);
		EXPECT_EQ(VLIBCFileCheckDir(bad), 0) << bad;
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM) << bad;
	}

	EXPECT_EQ(VLIBCFileTouch(file.c_str()), 0);
	EXPECT_EQ(testkit::read_file(file), "keep");
	EXPECT_EQ(VLIBCFileTouch((dir / "new").c_str()), 0);
	EXPECT_EQ(testkit::read_file(dir / "new"), "");
	EXPECT_EQ(VLIBCFileTouch((dir / "no/new").c_str()), -1);
	EXPECT_EQ(VLIBCFileTouch(dir.path().c_str()), -1);
	EXPECT_EQ(VLIBCFileTouch(nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

TEST(FileEnumDir, ListsNamesByKindAndPattern)
{
	testkit::TempDir dir;
	testkit::write_file(dir / "a.conf", "");
	testkit::write_file(dir / "B.CONF", "");
	::mkdir((dir / "sub.conf").c_str(), 0755);
	::symlink("a.conf", (dir / "link").c_str());
	::symlink("nowhere", (dir / "dangling").c_str());
	::mkfifo((dir / "fifo").c_str(), 0644);
	auto names = [&](const char *pattern, int flags) {
		VLIBSZLIST *list = VLIBCSzListAlloc(0);
		int n = VLIBCFileEnumDir(dir.path().c_str(), pattern, &list, flags);
		// Directory order is not fixed, so the names are sorted before they are compared.
		VLIBCSzListSortItems(list, 1);
		auto v = core::items(list);
		EXPECT_EQ(n, static_cast<int>(v.size()));
		VLIBCSzListFree(list);
		return v;
	};
	using I = core::Items;
	// The fifo and the dangling link are absent even without a kind flag. A link counts as what it
	// points to, so "link" is among the regular files below.
	EXPECT_EQ(names(nullptr, 0), (I{"B.CONF", "a.conf", "link", "sub.conf"}));
	EXPECT_EQ(names(nullptr, VLIBC_FILE_ENUM_REG), (I{"B.CONF", "a.conf", "link"}));
	EXPECT_EQ(names(nullptr, VLIBC_FILE_ENUM_DIR), (I{"sub.conf"}));
	EXPECT_EQ(names(".conf", VLIBC_FILE_ENUM_REG | VLIBC_FILE_MATCH_END), (I{"a.conf"}));
	EXPECT_EQ(names(".conf", VLIBC_FILE_MATCH_END | VLIBC_FILE_MATCH_CASELESS), (I{"B.CONF", "a.conf", "sub.conf"}));

	VLIBSZLIST *list = VLIBCSzListAlloc(0);
	EXPECT_EQ(VLIBCFileEnumDir((dir / "none").c_str(), nullptr, &list, 0), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_OPEN);
	VLIBCSzListFree(list);
}

TEST(FileUtilities, TempfileAndSystemCalls)
{
	testkit::TempDir dir;
	// The XXXXXX part is overwritten in place, so the call needs a writable buffer, and templ then
	// names the real file.
	std::string templ = dir / "t.XXXXXX";
	FILE *fp = VLIBCFileTempfileOpen(templ.data());
	ASSERT_NE(fp, nullptr);
	EXPECT_NE(templ, dir / "t.XXXXXX");
	std::fputs("x", fp);
	std::fclose(fp);
	EXPECT_EQ(testkit::read_file(templ), "x");
	std::string bad = dir / "no/t.XXXXXX";
	EXPECT_EQ(VLIBCFileTempfileOpen(bad.data()), nullptr);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_OPEN);

	EXPECT_EQ(VLIBCSysRename(templ.c_str(), (dir / "r").c_str()), 0);
	EXPECT_EQ(VLIBCSysUnlink((dir / "r").c_str()), 0);
	::mkdir((dir / "d").c_str(), 0755);
	// A directory is refused by unlink but accepted by remove.
	EXPECT_EQ(VLIBCSysUnlink((dir / "d").c_str()), -1);
	EXPECT_EQ(VLIBCSysRemove((dir / "d").c_str()), 0);
}

} // namespace

} // namespace vexo::test::core
