/*
 * Checks reading and editing of key=value text files: matching one line, fetching a value,
 * setting, removing and loading pairs. Edits are mostly tables for core::run_all, each row giving
 * the starting text (null for no file), the operation, the text expected afterwards, the return
 * value and, for failures, the error code. An edit that changes something replaces the file with a
 * new one, so inode, owner and mode are tested separately. Refused edits must leave the text as it
 * was.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "file_cases.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexocore/file.h"

namespace vexo::test::core {

namespace {

TEST(FileLineKeyMatch, ComparesTheTrimmedKeyBeforeTheFirstEquals)
{
	// Blanks around the key and a pair of quotes are dropped before comparing, but a lone quote
	// stays part of the key. '#' and ';' mark a comment only as the first character of the line,
	// so " #a=1" does match the key "#a".
	const struct {
		const char *line, *key;
		int want;
	} cases[] = {
		{"a=1", "a", 1},         {"  \"a\" = x", "a", 1}, {"a", "a", 1},     {"a \t\r\n", "a", 1},
		{"ab=1", "a", 0},        {"A=1", "a", 0},         {"#a=1", "a", 0},  {";a=1", "a", 0},
		{" #a=1", "#a", 1},      {"a=b=c", "a", 1},       {"=1", "", 1},     {"\"a=1", "a", 0},
	};
	for (auto &c : cases) {
		// The match writes a terminator over the first '=', so it needs a writable copy of the
		// literal. The cut also happens when the key does not match. Without a '=', find returns
		// npos and the whole line is expected.
		std::string line = c.line;
		EXPECT_EQ(VLIBCFileLineKeyMatch(line.data(), c.key), c.want) << c.line;
		EXPECT_EQ(std::string(line.c_str()), std::string(c.line).substr(0, std::string(c.line).find('='))); // cut at "="
	}
	EXPECT_EQ(VLIBCFileLineKeyMatch(nullptr, "a"), 0);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

TEST(FileGetKeyValue, ReadsTheFirstOrLastValue)
{
	// The result is the value's length plus its terminator, so "x y" gives 4 and an empty value
	// gives 1, while 0 means not found. Reading the first match stops at "a=" even if a later line
	// has a value; reading the last one passes over lines without a value and keeps what it found.
	const struct {
		const char *file, *key;
		int flags;
		int want;
		const char *value; // expected buffer content, or nullptr: untouched
	} cases[] = {
		{"a=1\na=2\n", "a", 0, 2, "1"},
		{"a=1\na=2\n", "a", VLIBC_FILE_LAST, 2, "2"},
		{"  a = \"x y\"  \n", "a", 0, 4, "x y"},
		{"x=1\n\"a\"=\"v=w\"", "a", 0, 4, "v=w"},
		{"#a=1\n", "a", 0, 0, nullptr},
		{";a=1\n a=2\n", "a", 0, 2, "2"},
		{"a=\"\"\n", "a", 0, 1, ""},
		{"a=   \n", "a", 0, 1, ""},
		// A key without a value matches but leaves the result as it was.
		{"a=\na=3\n", "a", 0, 0, nullptr},
		{"a\na=3\n", "a", VLIBC_FILE_LAST, 2, "3"},
		{"a=3\na=\n", "a", VLIBC_FILE_LAST, 2, "3"},
		{"a=3\na\n", "a", VLIBC_FILE_LAST, 2, "3"},
		{"b=1\n", "a", 0, 0, nullptr},
		{"", "a", 0, 0, nullptr},
	};
	testkit::TempDir dir;
	const std::string path = dir / "f";
	for (auto &c : cases) {
		testkit::write_file(path, c.file);
		// The filling shows whether a failed lookup left the buffer alone.
		char buf[32] = "untouched";
		VLIBCErrSet(0);
		EXPECT_EQ(VLIBCFileGetKeyValue(path.c_str(), c.key, buf, sizeof buf, c.flags), c.want) << c.file;
		EXPECT_STREQ(buf, c.value ? c.value : "untouched") << c.file;
		if (c.want == 0) {
			EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NOT_FOUND) << c.file;
		}
	}
}

TEST(FileGetKeyValue, LengthQueryBufferSizeAndFailures)
{
	testkit::TempDir dir;
	const std::string path = dir / "f";
	testkit::write_file(path, "a=hello\n");
	// A null buffer of size 0 asks for the size needed: 5 characters and the terminator. A null
	// buffer with another size is refused in the table below.
	EXPECT_EQ(VLIBCFileGetKeyValue(path.c_str(), "a", nullptr, 0, 0), 6);
	const std::string fifo = dir / "fifo"; // opened without waiting for a writer, then refused
	ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
	char buf[6] = "xxxxx";
	// Three bytes cannot hold the six needed. The value is not cut short; the buffer keeps its old
	// content.
	EXPECT_EQ(VLIBCFileGetKeyValue(path.c_str(), "a", buf, 3, 0), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BUF_TOO_SMALL);
	EXPECT_STREQ(buf, "xxxxx");
	EXPECT_EQ(VLIBCFileGetKeyValue(path.c_str(), "a", buf, 6, 0), 6);
	EXPECT_STREQ(buf, "hello");

	const struct {
		const char *file, *key;
		char *buf;
		int cb, flags, code;
	} bad[] = {
		{nullptr, "a", buf, 6, 0, VLIBC_ERR_BAD_PARAM},
		{path.c_str(), nullptr, buf, 6, 0, VLIBC_ERR_BAD_PARAM},
		{path.c_str(), "a", nullptr, 6, 0, VLIBC_ERR_BAD_PARAM},
		{path.c_str(), "a", buf, -1, 0, VLIBC_ERR_BAD_PARAM},
		{path.c_str(), "a", buf, 6, -1, VLIBC_ERR_BAD_PARAM},
		{(dir / "missing").c_str(), "a", buf, 6, 0, VLIBC_ERR_OPEN},
		{dir.path().c_str(), "a", buf, 6, 0, VLIBC_ERR_OPEN},
		{fifo.c_str(), "a", buf, 6, 0, VLIBC_ERR_OPEN},
	};
	for (auto &b : bad) {
		EXPECT_EQ(VLIBCFileGetKeyValue(b.file, b.key, b.buf, b.cb, b.flags), -1);
		EXPECT_EQ(VLIBCErrGet(), b.code);
	}
}

TEST(FileSetKeyValue, RewritesTheFirstLineOfTheKeyInPlace)
{
	// Returns the edit as a function of the path, so that run_all can supply the file. Everything
	// is captured by value because it runs after this call has returned. A null fmt writes
	// key=value and a newline.
	auto set = [](const char *key, const char *value, const char *fmt = nullptr) {
		return [=](const char *p) { return VLIBCFileSetKeyValue(p, key, value, fmt); };
	};
	// The first matching line keeps its text up to the '=', so " a =5" becomes " a =9", and later
	// lines of the same key are dropped. The kept text includes quotes, which is why the quoted
	// format still gives "a" in quotes. After a bare key the trailing blanks and the CR go.
	core::run_all({
		{"first match keeps its key text, later ones go", "x=1\n a =5\nb=2\na=7", set("a", "9"),
		 "x=1\n a =9\nb=2\n", 1},
		{"appended after a last line without newline", "x=1", set("a", "9"), "x=1\na=9\n", 1},
		{"appended after a comment of the key", "#a=1\n", set("a", "9"), "#a=1\na=9\n", 1},
		{"empty file", "", set("a", "9"), "a=9\n", 1},
		{"missing file is created", nullptr, set("a", "9"), "a=9\n", 1},
		{"quoted format", "b=\"2\"\n\"a\"=\"1\"\n", set("a", "x y", "%s=\"%s\"\n"), "b=\"2\"\n\"a\"=\"x y\"\n", 1},
		{"bare key gets its value", "  a  \r\nb=1\n", set("a", "9"), "  a=9\nb=1\n", 1},
		{"other keys and lines untouched", "[s]\n\n;c\nab=1\nA=2", set("a", ""), "[s]\n\n;c\nab=1\nA=2\na=\n", 1},
		// Text that would make more than one setting line is refused.
		{"key with LF", "x=1\n", set("a\nb", "1"), "x=1\n", -1, VLIBC_ERR_BAD_PARAM},
		{"key with CR", "x=1\n", set("a\r", "1"), "x=1\n", -1, VLIBC_ERR_BAD_PARAM},
		{"key with =", "x=1\n", set("x=2\nb", "1"), "x=1\n", -1, VLIBC_ERR_BAD_PARAM},
		{"key with = alone", "x=1\n", set("a=b", "1"), "x=1\n", -1, VLIBC_ERR_BAD_PARAM},
		{"value with LF", "x=1\n", set("a", "1\nroot=1"), "x=1\n", -1, VLIBC_ERR_BAD_PARAM},
		{"missing file, bad value", nullptr, set("a", "1\r\n"), nullptr, -1, VLIBC_ERR_BAD_PARAM},
		{"NULL value", "x=1\n", set("a", nullptr), "x=1\n", -1, VLIBC_ERR_BAD_PARAM},
		// So is a key the readers would trim or skip: it could never be read back.
		{"empty key", "x=1\n\n\n\n", set("", "v"), "x=1\n\n\n\n", -1, VLIBC_ERR_BAD_PARAM},
		{"key with a leading blank", "x=1\n", set(" a", "1"), "x=1\n", -1, VLIBC_ERR_BAD_PARAM},
		{"key with a trailing tab", "x=1\n", set("a\t", "1"), "x=1\n", -1, VLIBC_ERR_BAD_PARAM},
		{"comment key #", "x=1\n", set("#a", "1"), "x=1\n", -1, VLIBC_ERR_BAD_PARAM},
		{"comment key ;", "x=1\n", set(";a", "1"), "x=1\n", -1, VLIBC_ERR_BAD_PARAM},
		{"quoted key", "x=1\n", set("\"a\"", "1"), "x=1\n", -1, VLIBC_ERR_BAD_PARAM},
		{"a lone quote is a key", "x=1\n", set("\"", "1"), "x=1\n\"=1\n", 1},
	});
	EXPECT_EQ(VLIBCFileSetKeyValue(nullptr, "a", "1", nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

TEST(FileSetKeyValue, KeepsOwnerGroupAndMode)
{
	testkit::TempDir dir;
	const std::string path = dir / "f";
	testkit::write_file(path, "a=1\n", 0640);
	ASSERT_EQ(::chown(path.c_str(), 1234, 5678), 0);
	// The mode is set after the owner because chown may clear the set-user-ID bit. The rewrite
	// faces the same order when it carries both over to the new file.
	ASSERT_EQ(::chmod(path.c_str(), 04640), 0);
	struct stat before {};
	ASSERT_EQ(::stat(path.c_str(), &before), 0);
	ASSERT_EQ(VLIBCFileSetKeyValue(path.c_str(), "a", "2", nullptr), 1);
	struct stat after {};
	ASSERT_EQ(::stat(path.c_str(), &after), 0);
	EXPECT_NE(after.st_ino, before.st_ino); // replaced, not written in place
	EXPECT_EQ(after.st_uid, 1234u);
	EXPECT_EQ(after.st_gid, 5678u);
	EXPECT_EQ(after.st_mode & 07777, 04640u);
	EXPECT_EQ(testkit::read_file(path), "a=2\n");
}

TEST(FileSetKeyValue, NeverReplacesAFileItCannotRead)
{
	testkit::TempDir dir;
	::mkdir((dir / "d").c_str(), 0755);
	// A directory and a path with no parent directory both fail as open errors, where a missing
	// file alone would be created.
	EXPECT_EQ(VLIBCFileSetKeyValue((dir / "d").c_str(), "a", "1", nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_OPEN);
	EXPECT_EQ(VLIBCFileSetKeyValue((dir / "none/f").c_str(), "a", "1", nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_OPEN);
	// A link to nowhere is not followed into a new file.
	ASSERT_EQ(::symlink("nowhere", (dir / "l").c_str()), 0);
	EXPECT_EQ(VLIBCFileSetKeyValue((dir / "l").c_str(), "a", "1", nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_OPEN);
	EXPECT_FALSE(testkit::exists(dir / "nowhere"));
}

TEST(FileRemoveKey, DropsEveryLineOfTheKey)
{
	auto rm = [](const char *key) { return [=](const char *p) { return VLIBCFileRemoveKey(p, key); }; };
	core::run_all({
		{"every line", "a=1\nb=2\n a = 3\n#a=4\na", rm("a"), "b=2\n#a=4\n", 3},
		{"none", "b=2\n", rm("a"), "b=2\n", 0, VLIBC_ERR_NOT_FOUND},
		{"missing file", nullptr, rm("a"), nullptr, -1, VLIBC_ERR_OPEN},
	});

	testkit::TempDir dir;
	const std::string path = dir / "f";
	testkit::write_file(path, "b=2\n");
	struct stat before {}, after {};
	ASSERT_EQ(::stat(path.c_str(), &before), 0);
	EXPECT_EQ(VLIBCFileRemoveKey(path.c_str(), "a"), 0);
	ASSERT_EQ(::stat(path.c_str(), &after), 0);
	// With nothing to remove the file is not rewritten, so it is still the same inode.
	EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST(FileSetKeys, SetsRemovesAndAppendsInOneRewrite)
{
	// The captured lists only refer to arrays that live until the end of the full expression
	// holding the keys call. Here that is the whole run_all call, so the functions must not be
	// kept beyond it.
	auto keys = [](std::initializer_list<std::pair<const char *, const char *>> set,
		       std::initializer_list<std::pair<const char *, const char *>> remove, const char *fmt = nullptr) {
		return [=](const char *p) {
			// The hashes are built anew for each run because the call takes the keys it has
			// handled out of them.
			Hash s(set), r(remove);
			return VLIBCFileSetKeys(p, s.ptr, remove.size() ? r.ptr : nullptr, fmt);
		};
	};
	// Each key is used up by its first line, so here, unlike with VLIBCFileSetKeyValue, a later
	// "a=5" stays. The result counts replaced, dropped and appended lines: in the second row a is
	// replaced, b dropped and c appended, giving 3. A key in both hashes is dropped where it stood
	// and then appended, which counts as 2. Replaced lines are written afresh, so old blanks and
	// quotes around the key are lost.
	core::run_all({
		{"first line replaced, the rest appended", "a=0\nb=0\na=5\n", keys({{"a", "1"}, {"c", "3"}}, {}),
		 "a=1\nb=0\na=5\nc=3\n", 2},
		{"removed, replaced and appended", "a=0\nb=0\n\"b\"=1\n", keys({{"a", "1"}, {"c", "3"}}, {{"b", ""}}),
		 "a=1\n\"b\"=1\nc=3\n", 3},
		{"in both: dropped where it stood, appended", "a=0\nb=1\n", keys({{"a", "1"}}, {{"a", ""}}), "b=1\na=1\n", 2},
		{"comments and blank lines copied", "# a=0\n  ;a=0\n\n \"a\" = 0 \n", keys({{"a", "1"}}, {}),
		 "# a=0\n  ;a=0\n\na=1\n", 1},
		{"appended after a last line without newline", "b=0", keys({{"c", "3"}}, {}), "b=0\nc=3\n", 1},
		{"empty key refused", "\n", keys({{"", "3"}}, {}), "\n", -1, VLIBC_ERR_BAD_PARAM},
		{"blank-ended key refused", "a=0\n", keys({{"a ", "1"}}, {}), "a=0\n", -1, VLIBC_ERR_BAD_PARAM},
		{"comment key refused", "a=0\n", keys({{";a", "1"}}, {}), "a=0\n", -1, VLIBC_ERR_BAD_PARAM},
		{"format", "a=0\n", keys({{"a", "1"}}, {}, "%s=\"%s\"\n"), "a=\"1\"\n", 1},
		{"missing file is created", nullptr, keys({{"c", "3"}}, {}), "c=3\n", 1},
		{"value with LF refused", "a=0\n", keys({{"a", "1\nb=2"}}, {}), "a=0\n", -1, VLIBC_ERR_BAD_PARAM},
		{"key with = refused", "a=0\n", keys({{"a=1", "1"}}, {}), "a=0\n", -1, VLIBC_ERR_BAD_PARAM},
	});
}

TEST(FileSetKeys, HandledKeysLeaveTheHashesAndNewFilesGetMode0644)
{
	testkit::TempDir dir;
	const std::string path = dir / "f";
	Hash set({{"a", "1"}, {"n", "2"}}), remove({{"b", ""}, {"z", ""}});
	::umask(022);
	// There is no file yet, so both keys are appended and leave the set hash. The keys to remove
	// match no line and stay in theirs.
	EXPECT_EQ(VLIBCFileSetKeys(path.c_str(), set.ptr, remove.ptr, nullptr), 2);
	EXPECT_EQ(VLIBCSzHashPairCount(set.ptr), 0);
	EXPECT_EQ(VLIBCSzHashPairCount(remove.ptr), 2);
	struct stat st {};
	ASSERT_EQ(::stat(path.c_str(), &st), 0);
	// With umask 022 a new file gets the usual 0644.
	EXPECT_EQ(st.st_mode & 07777, 0644u);

	Hash set2({{"a", "3"}});
	EXPECT_EQ(VLIBCFileSetKeys(path.c_str(), set2.ptr, remove.ptr, nullptr), 1);
	EXPECT_EQ(VLIBCSzHashPairCount(remove.ptr), 2);
	EXPECT_EQ(VLIBCFileSetKeys(path.c_str(), nullptr, nullptr, nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

TEST(FileGetPair, ReadsEveryKeyValueLine)
{
	testkit::TempDir dir;
	const std::string path = dir / "f";
	testkit::write_file(path, "a=1\n#b=2\n;b=2\nc\n=4\n d = \"5\" \na=6\ne=\n");
	Hash h({{"pre", "x"}});
	// Four lines count: both of a, d and e. Comments, the bare "c" and the empty key before "=4"
	// do not. The later a replaces the earlier one, so the count can exceed the number of keys
	// loaded.
	EXPECT_EQ(VLIBCFileGetPair(path.c_str(), &h.ptr), 4);
	EXPECT_STREQ(VLIBCSzHashGetValue(h.ptr, "a"), "6");
	EXPECT_STREQ(VLIBCSzHashGetValue(h.ptr, "d"), "5");
	EXPECT_STREQ(VLIBCSzHashGetValue(h.ptr, "e"), "");
	EXPECT_EQ(VLIBCSzHashGetValue(h.ptr, "#b"), nullptr);

	EXPECT_EQ(VLIBCFileGetPair((dir / "none").c_str(), &h.ptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_OPEN);
	VLIBSZHASH *none = nullptr;
	// The caller must bring an existing hash; a null one is refused, not created.
	EXPECT_EQ(VLIBCFileGetPair(path.c_str(), &none), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

TEST(FileCheckKeyValue, ComparesOrGivesTheDefault)
{
	testkit::TempDir dir;
	const std::string path = dir / "f";
	testkit::write_file(path, "a=\"yes\"\nb=no\n");
	// 1 means equal and 0 different, with quotes around the value ignored. The default, 7, is
	// given only when the file can be read but lacks the key. A missing file or a null key gives
	// 0.
	EXPECT_EQ(VLIBCFileCheckKeyValue(path.c_str(), "a", "yes", 7), 1);
	EXPECT_EQ(VLIBCFileCheckKeyValue(path.c_str(), "b", "yes", 7), 0);
	EXPECT_EQ(VLIBCFileCheckKeyValue(path.c_str(), "c", "yes", 7), 7);
	EXPECT_EQ(VLIBCFileCheckKeyValue((dir / "none").c_str(), "a", "yes", 7), 0);
	EXPECT_EQ(VLIBCFileCheckKeyValue(path.c_str(), nullptr, "yes", 7), 0);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

} // namespace

} // namespace vexo::test::core
