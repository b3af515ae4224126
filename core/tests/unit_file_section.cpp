#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_cases.hpp"
#include "helpers.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexocore/file.h"

namespace vexo::test::core {

namespace {

TEST(FileSectionLine, HeaderTests)
{
	const struct {
		const char *line;
		int is, match_a;
	} cases[] = {
		{"[a]", 1, 1},    {"[a] \t\r\n", 1, 1}, {"[a]x", 0, 0}, {" [a]", 0, 0}, {"[ab]", 1, 0},
		{"[a] ]", 1, 0},  {"[]", 1, 0},         {"[", 0, 0},    {"]", 0, 0},    {"", 0, 0},
	};
	for (auto &c : cases) {
		const int len = static_cast<int>(std::string(c.line).size());
		EXPECT_EQ(VLIBCFileIsSectionLine(c.line, len), c.is) << c.line;
		EXPECT_EQ(VLIBCFileMatchSection(c.line, len, "a"), c.match_a) << c.line;
	}
	EXPECT_EQ(VLIBCFileMatchSection("[a]x", 3, "a"), 1); // only len bytes count
	EXPECT_EQ(VLIBCFileMatchSection(nullptr, 0, "a"), -1);
}

TEST(FileEnumSection, ListsHeaderNamesInFileOrder)
{
	testkit::TempDir dir;
	const std::string path = dir / "f";
	testkit::write_file(path, "[b]\nx=1\n  [a c] \n[d]e]\n[x\n#[n]\n[b]\n[" + std::string(1100, 'l') + "]\n");
	VLIBSZLIST *list = VLIBCSzListAlloc(0);
	EXPECT_EQ(VLIBCFileEnumSection(path.c_str(), &list), 4);
	EXPECT_EQ(core::items(list), (core::Items{"b", "a c", "d]e", "b"}));
	EXPECT_EQ(VLIBCFileEnumSection((dir / "none").c_str(), &list), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_OPEN);
	VLIBCSzListFree(list);
}

TEST(FileGetSection, ReadsTheFirstSectionUpToTheNextBracketLine)
{
	const struct {
		const char *file, *section;
		int want;
		std::vector<std::pair<const char *, const char *>> pairs;
	} cases[] = {
		{"[a]\nx=1\n#y=2\n[b]\nx=3\n", "a", 2, {{"x", "1"}, {"#y", "2"}}},
		{"[b]\nx=3\n[a] \nx = \"1\"\nnoeq\n;c=3\n=5\n[a]\nz=9", "a", 2, {{"x", "1"}, {";c", "3"}}},
		{"[a]\nx=1\n[\ny=2\n", "a", 1, {{"x", "1"}}},
		{"[a]\n", "a", 0, {}},
		{"[ab]\nx=1\n [a]\ny=1\n", "a", 0, {}},
	};
	testkit::TempDir dir;
	const std::string path = dir / "f";
	for (auto &c : cases) {
		testkit::write_file(path, c.file);
		Hash h;
		EXPECT_EQ(VLIBCFileGetSection(path.c_str(), c.section, &h.ptr), c.want) << c.file;
		for (auto &[k, v] : c.pairs)
			EXPECT_STREQ(VLIBCSzHashGetValue(h.ptr, k), v) << c.file << k;
	}
	Hash h;
	EXPECT_EQ(VLIBCFileGetSection((dir / "none").c_str(), "a", &h.ptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_OPEN);
}

// What one VLIBCFileGetSection call per listed name gives: name, result, error code and pairs.
struct SectionRead {
	std::string name;
	int pairs, code;
	std::vector<std::pair<std::string, std::string>> kv;
	bool operator==(const SectionRead &) const = default;
};

std::vector<std::pair<std::string, std::string>> pairs_of(const VLIBSZHASH *h)
{
	std::vector<std::pair<std::string, std::string>> kv;
	for (int i = 0; i < h->nSlot; i++)
		if (h->slot[i].pszKey)
			kv.emplace_back(h->slot[i].pszKey, h->slot[i].pszValue);
	return kv;
}

// What one VLIBCFileGetSection per name of VLIBCFileEnumSection gives for the file at path.
std::vector<SectionRead> read_one_by_one(const std::string &path)
{
	std::vector<SectionRead> want;
	VLIBSZLIST *list = VLIBCSzListAlloc(0);
	EXPECT_GT(VLIBCFileEnumSection(path.c_str(), &list), 0);
	Hash h;
	for (int i = 0; i < list->nItem; i++) {
		VLIBCHashRemoveAll(h.ptr);
		VLIBCErrSet(0);
		const int n = VLIBCFileGetSection(path.c_str(), list->pszItem[i], &h.ptr);
		want.push_back({list->pszItem[i], n, VLIBCErrGet(), pairs_of(h.ptr)});
	}
	VLIBCSzListFree(list);
	return want;
}

int record_read(const char *name, int n, VLIBSZHASH **pp, void *ctx)
{
	static_cast<std::vector<SectionRead> *>(ctx)->push_back({name, n, VLIBCErrGet(), pairs_of(*pp)});
	VLIBCErrSet(0);
	return 0;
}

// The whole walk and a selective one (the names that start with first, or every name) against
// the reads one by one.
void expect_walks_read_as_one_by_one(const std::string &path, char first)
{
	SCOPED_TRACE(path);
	const std::vector<SectionRead> want = read_one_by_one(path);
	std::vector<SectionRead> got;
	Hash h({{"left", "over"}});
	VLIBCErrSet(0);
	EXPECT_EQ(VLIBCFileWalkSections(path.c_str(), &h.ptr, record_read, &got), static_cast<int>(want.size()));
	EXPECT_EQ(got, want);

	// The selective walk gives the chosen names alone, as the whole walk gave them, and counts
	// every listed name.
	struct Chosen {
		char first;
		std::vector<SectionRead> got;
	} chosen{first, {}};
	VLIBCErrSet(0);
	EXPECT_EQ(VLIBCFileWalkSectionsIf(
			  path.c_str(), &h.ptr,
			  [](const char *name, void *ctx) {
				  const char f = static_cast<Chosen *>(ctx)->first;
				  return name[0] == f || name[0] == 'f' ? 1 : 0;
			  },
			  [](const char *name, int n, VLIBSZHASH **pp, void *ctx) {
				  return record_read(name, n, pp, &static_cast<Chosen *>(ctx)->got);
			  },
			  &chosen),
		  static_cast<int>(want.size()));
	std::vector<SectionRead> wantChosen;
	for (auto &r : want)
		if (r.name[0] == first || r.name[0] == 'f')
			wantChosen.push_back(r);
	EXPECT_EQ(chosen.got, wantChosen);
}

TEST(FileWalkSections, GivesWhatTheListAndOneReadPerSectionGive)
{
	testkit::TempDir dir;
	const std::string path = dir / "f";
	// Repeated names, an indented header (listed, but read from no exact header), a name with
	// "]", a "[" line that ends a section, comment keys, a header too long to list, a value
	// holding "[" twice.
	testkit::write_file(path, "x=0\n[b]\nx=1\nv=[x] [y]\n#c=2\n[\ny=3\n  [a c] \nz=1\n[d]e] \t\nk = \"v\"\nnoeq\n[b]\nx=9\n[a c]\n"
				  "w=2\n[" + std::string(1100, 'l') + "]\nq=1\n  [f]\nm=1\n[e]");
	expect_walks_read_as_one_by_one(path, 'a');
	std::vector<SectionRead> got;
	Hash h;
	EXPECT_EQ(VLIBCFileWalkSections(path.c_str(), &h.ptr, record_read, &got), 7);
	EXPECT_EQ(got[1].pairs, 1); // "a c": the later exact header
	EXPECT_EQ(got[5].code, VLIBC_ERR_NOT_FOUND); // "f": no exact header
	EXPECT_EQ(got[6].pairs, 0);

	// Past the first few names the headers are looked up through an index: the same answers,
	// for names read again and for names that have no exact header.
	std::string many;
	for (int i = 0; i < 30; i++)
		many += (i % 7 == 3 ? "  [f" : "[s") + std::to_string(i % 12) + "]\nk=" + std::to_string(i) + "\n";
	testkit::write_file(path, many + "[s1] \nk=last\n");
	expect_walks_read_as_one_by_one(path, 's');

	EXPECT_EQ(VLIBCFileWalkSectionsIf(path.c_str(), &h.ptr, nullptr, record_read, &got), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	// A non-zero answer ends the walk with it.
	int calls = 0;
	EXPECT_EQ(VLIBCFileWalkSections(path.c_str(), &h.ptr, [](const char *, int, VLIBSZHASH **, void *c) {
		return ++*static_cast<int *>(c) == 2 ? 7 : 0;
	}, &calls), 7);
	EXPECT_EQ(calls, 2);
	EXPECT_EQ(VLIBCFileWalkSections((dir / "none").c_str(), &h.ptr, record_read, &got), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_OPEN);
	EXPECT_EQ(VLIBCFileWalkSections(path.c_str(), &h.ptr, nullptr, nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

// A long file is read a piece at a time up to the end of the section asked for: wherever a
// header, a pair or the line that ends the section falls against the pieces, each read gives
// what the walk, which reads the file whole, gives.
TEST(FileGetSection, ALongFileReadsAsTheWalkReadsItWhereverItsLinesFall)
{
	testkit::TempDir dir;
	const std::string path = dir / "f";
	const std::string tail = "[a]\nx=1\nv=[x]\n[\ny=0\n[b]\ny=2\n[a]\nz=3\n[c] \n[d]\nk=[d]\n[e]";
	for (std::size_t pad = 65536 - tail.size() - 12; pad <= 65536 + 4; pad++) {
		testkit::write_file(path, "[p]\nv=" + std::string(pad, 'v') + "\n" + tail);
		expect_walks_read_as_one_by_one(path, 'a');
		Hash h;
		EXPECT_EQ(VLIBCFileGetSection(path.c_str(), "a", &h.ptr), 2) << pad;
		EXPECT_STREQ(VLIBCSzHashGetValue(h.ptr, "v"), "[x]") << pad;
		EXPECT_EQ(VLIBCFileGetSection(path.c_str(), "z", &h.ptr), 0) << pad;
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NOT_FOUND);
	}
}

// Each load reads the file as it is now, also when its bytes changed without its size, and a
// walk that is still reading one version keeps it while the file changes under it.
TEST(FileWalkSections, KeepsTheVersionItReadsWhileTheFileChanges)
{
	testkit::TempDir dir;
	const std::string path = dir / "f";
	testkit::write_file(path, "[a]\nx=1\n[b]\nx=2\n[c]\nx=3\n");
	Hash h;
	ASSERT_EQ(VLIBCFileGetSection(path.c_str(), "b", &h.ptr), 1);
	EXPECT_STREQ(VLIBCSzHashGetValue(h.ptr, "x"), "2");
	testkit::write_file(path, "[a]\nx=4\n[b]\nx=5\n[c]\nx=6\n");
	ASSERT_EQ(VLIBCFileGetSection(path.c_str(), "b", &h.ptr), 1);
	EXPECT_STREQ(VLIBCSzHashGetValue(h.ptr, "x"), "5");

	struct Seen {
		std::string path;
		std::vector<std::string> walked, readMeanwhile;
	} seen{path, {}, {}};
	EXPECT_EQ(VLIBCFileWalkSections(
			  path.c_str(), &h.ptr,
			  [](const char *, int, VLIBSZHASH **pp, void *ctx) {
				  auto &s = *static_cast<Seen *>(ctx);
				  s.walked.emplace_back(VLIBCSzHashGetValue(*pp, "x"));
				  // Rewritten (in place, then by a rename) while the walk goes on.
				  const std::string next = std::to_string(s.walked.size() % 2 ? 7 : 8);
				  testkit::write_file(s.path, "[a]\nx=" + next + "\n[b]\nx=" + next + "\n[c]\nx=" + next + "\n");
				  Hash now;
				  VLIBCFileGetSection(s.path.c_str(), "c", &now.ptr);
				  s.readMeanwhile.emplace_back(VLIBCSzHashGetValue(now.ptr, "x"));
				  return VLIBCFileSetSectionValue(s.path.c_str(), "c", "x", next.c_str(), "%s=%s\n") < 0 ? -1 : 0;
			  },
			  &seen),
		  3);
	EXPECT_EQ(seen.walked, (std::vector<std::string>{"4", "5", "6"}));
	EXPECT_EQ(seen.readMeanwhile, (std::vector<std::string>{"7", "8", "7"}));
	ASSERT_EQ(VLIBCFileGetSection(path.c_str(), "a", &h.ptr), 1);
	EXPECT_STREQ(VLIBCSzHashGetValue(h.ptr, "x"), "7");
}

TEST(FileGetSectionValue, PrintsTheValueOrNamesWhatIsMissing)
{
	testkit::TempDir dir;
	const std::string path = dir / "f";
	testkit::write_file(path, "[e]\n[a]\nkey=\"long value\"\n");
	char buf[8] = "";
	EXPECT_EQ(VLIBCFileGetSectionValue(path.c_str(), "a", "key", buf, sizeof buf), 0);
	EXPECT_STREQ(buf, "long va"); // truncated
	const struct {
		const char *section, *key;
		int cb, code;
	} bad[] = {
		{"a", "other", 8, VLIBC_ERR_NOT_FOUND},
		{"b", "key", 8, VLIBC_ERR_NO_SECTION},
		{"e", "key", 8, VLIBC_ERR_NO_SECTION},
		{"a", "key", 0, VLIBC_ERR_BAD_PARAM},
		{"a", nullptr, 8, VLIBC_ERR_BAD_PARAM},
	};
	for (auto &b : bad) {
		EXPECT_EQ(VLIBCFileGetSectionValue(path.c_str(), b.section, b.key, buf, b.cb), -1);
		EXPECT_EQ(VLIBCErrGet(), b.code);
	}
}

auto add(const char *section, const char *fmt = nullptr, const char *key = "k")
{
	return [=](const char *p) {
		Hash h({{key, "v"}});
		return VLIBCFileAddSection(p, section, h.ptr, fmt);
	};
}

TEST(FileAddSection, AppendsOnANewLineUnlessTheSectionExists)
{
	core::run_all({
		{"after a line without newline", "x=1", add("a"), "x=1\n[a]\nk=v\n", 1},
		{"after whole lines", "[b]\n", add("a"), "[b]\n[a]\nk=v\n", 1},
		{"empty file gets a newline first", "", add("a"), "\n[a]\nk=v\n", 1},
		{"missing file", nullptr, add("a"), "\n[a]\nk=v\n", 1},
		{"section exists", "[b]\n[a] \n", add("a"), "[b]\n[a] \n", 0},
		{"format", "", add("a", "\t%s = %s\n"), "\n[a]\n\tk = v\n", 1},
		{"bad format", "x=1\n", add("a", "%s"), "x=1\n", -1, VLIBC_ERR_BAD_PARAM},
		{"name with LF", "x=1\n", add("a]\n[b"), "x=1\n", -1, VLIBC_ERR_BAD_PARAM},
		// A "[" key would start a header; a comment key is no pair.
		{"key starting with [", "x=1\n", add("a", nullptr, "[k"), "x=1\n", -1, VLIBC_ERR_BAD_PARAM},
		{"comment key", "x=1\n", add("a", nullptr, "#k"), "x=1\n", -1, VLIBC_ERR_BAD_PARAM},
	});
}

auto set(const char *section, const char *new_name, std::initializer_list<std::pair<const char *, const char *>> pairs,
	 const char *fmt = nullptr)
{
	return [=](const char *p) {
		Hash h(pairs);
		return VLIBCFileSetSection(p, section, new_name, h.ptr, fmt);
	};
}

TEST(FileSetSection, ReplacesEverySectionOfTheName)
{
	core::run_all({
		{"renamed, default format", "[a]\nx=1\n[b]\ny=2\n", set("a", "c", {{"k", "v"}}), "[c]\nk=v\n[b]\ny=2\n", 1},
		{"comments and blank lines stay", "[a]\nx=1\n;note\n\n#k=0\n[b]\n", set("a", nullptr, {{"k", "v"}}, "\t%s=%s\n"),
		 "[a]\n\tk=v\n;note\n\n#k=0\n[b]\n", 1},
		{"comment keys are not written twice", "[a]\nx=1\n#y=2\n", set("a", nullptr, {{"#y", "2"}, {"x", "5"}}),
		 "[a]\nx=5\n#y=2\n", 1},
		{"every header of the name", "[a]\nx=1\n[a]\nz=2\n", set("a", nullptr, {{"k", "v"}}), "[a]\nk=v\n[a]\nk=v\n", 1},
		{"header without newline", "x=1\n[a]", set("a", nullptr, {{"k", "v"}}), "x=1\n[a]\nk=v\n", 1},
		{"missing section", "[b]\nx=1", set("a", nullptr, {{"k", "v"}}), "[b]\nx=1", 0, VLIBC_ERR_NOT_FOUND},
		{"value with LF", "[a]\n", set("a", nullptr, {{"k", "v\n[b]"}}), "[a]\n", -1, VLIBC_ERR_BAD_PARAM},
		{"key starting with [", "[a]\nx=1\n", set("a", nullptr, {{"[bad", "1"}, {"x", "2"}}), "[a]\nx=1\n", -1,
		 VLIBC_ERR_BAD_PARAM},
		{"quoted key", "[a]\nx=1\n", set("a", nullptr, {{"\"x\"", "2"}}), "[a]\nx=1\n", -1, VLIBC_ERR_BAD_PARAM},
		{"missing file", nullptr, set("a", nullptr, {{"k", "v"}}), nullptr, -1, VLIBC_ERR_OPEN},
	});
	EXPECT_EQ(VLIBCFileSetSection("f", "a", nullptr, nullptr, nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

TEST(FileRemoveSection, KeepsOnlyTheSectionsComments)
{
	auto rm = [](const char *section) { return [=](const char *p) { return VLIBCFileRemoveSection(p, section); }; };
	core::run_all({
		{"removed", "[a]\nx=1\n;note\n[b]\n", rm("a"), ";note\n[b]\n", 1},
		{"every one", "[a]\nx=1\n[b]\ny=1\n[a]\n", rm("a"), "[b]\ny=1\n", 1},
		{"missing", "[b]\n", rm("a"), "[b]\n", 0, VLIBC_ERR_NOT_FOUND},
	});
}

TEST(FileSetSectionValue, SetsOneKeyOfAnExistingSection)
{
	auto sv = [](const char *section, const char *key, const char *value, const char *fmt = "%s=%s\n") {
		return [=](const char *p) { return VLIBCFileSetSectionValue(p, section, key, value, fmt); };
	};
	core::run_all({
		// Pairs in slot order ("#y" 11, "x" 27, "z" 29); the comment stays where it was.
		{"added", "[a]\nx=1\n#y=2\n[b]\nx=3\n", sv("a", "z", "9"), "[a]\nx=1\nz=9\n#y=2\n[b]\nx=3\n", 0},
		{"changed", "[a]\nx=1\n#y=2\n", sv("a", "x", "2"), "[a]\nx=2\n#y=2\n", 0},
		{"missing section", "[b]\nx=1\n", sv("a", "x", "2"), "[b]\nx=1\n", -1, VLIBC_ERR_NO_SECTION},
		{"empty section", "[a]\n;c\n", sv("a", "x", "2"), "[a]\n;c\n", -1, VLIBC_ERR_NO_SECTION},
		{"value with CR", "[a]\nx=1\n", sv("a", "x", "2\r[b]"), "[a]\nx=1\n", -1, VLIBC_ERR_BAD_PARAM},
		{"format required", "[a]\nx=1\n", sv("a", "x", "2", nullptr), "[a]\nx=1\n", -1, VLIBC_ERR_BAD_PARAM},
		// Keys that would empty the section or never read back.
		{"key starting with [", "[share]\nx=1\n", sv("share", "[bad", "1"), "[share]\nx=1\n", -1,
		 VLIBC_ERR_BAD_PARAM},
		{"comment key", "[a]\nx=1\n", sv("a", "#x", "2"), "[a]\nx=1\n", -1, VLIBC_ERR_BAD_PARAM},
		{"empty key", "[a]\nx=1\n", sv("a", "", "2"), "[a]\nx=1\n", -1, VLIBC_ERR_BAD_PARAM},
		{"blank-ended key", "[a]\nx=1\n", sv("a", "x ", "2"), "[a]\nx=1\n", -1, VLIBC_ERR_BAD_PARAM},
	});
}

} // namespace

} // namespace vexo::test::core
