/*
 * Pins down the string helpers: trimming, splitting, formatting, appending, replacing, lowering,
 * decoding and buffer growth. Most tests run a table of inputs, then try the refused arguments and
 * read the error code. Functions that grow a buffer take the addresses of the pointer and of its
 * size, and the two must be kept together from call to call, since a call may move the block.
 * Where a function can work in place or into a second buffer, both ways are checked, including
 * that the source stays unchanged in the second.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "helpers.hpp"
#include "vexocore/error.h"
#include "vexocore/str.h"

namespace vexo::test::core {

namespace {

TEST(StrTrimSpace, TrimsWhiteSpaceThenOnePairOfDoubleQuotes)
{
	struct Case {
		const char *in, *out;
	} cases[] = {
		{"  \"a b\"\t\n", "a b"},
		{"'a'", "'a'"},            // single quotes stay
		{"\"\"", ""},              // two double quotes alone
		{"\"", "\""},              // a lone double quote stays
		{"\"\"x\"\"", "\"x\""},    // only one pair
		{" \" padded \" ", " padded "},
		{" \r\n\t ", ""},
		{"\va\v", "\va\v"},        // only space, tab, CR and LF are white space
		{"plain", "plain"},
	};
	// A null output trims the text in place; a separate output must leave the source as it was.
	// The result is the length after trimming, so 3 for the first case.
	for (const Case &c : cases) {
		std::string in = c.in;
		EXPECT_EQ(VLIBCStrTrimSpace(in.data(), nullptr), static_cast<int>(std::strlen(c.out))) << c.in;
		EXPECT_STREQ(in.c_str(), c.out);

		char out[32];
		std::string src = c.in;
		EXPECT_EQ(VLIBCStrTrimSpace(src.data(), out), static_cast<int>(std::strlen(c.out)));
		EXPECT_STREQ(out, c.out);
		EXPECT_EQ(src, c.in);
	}

	char text[] = "  x  ";
	EXPECT_EQ(VLIBCStrTrimSpace(text, text), 1);
	EXPECT_STREQ(text, "x");
	char inside[] = "  y  ";
	VLIBCErrSet(0);
	// The output may be the text's own start, as above, but not a place further inside it.
	EXPECT_EQ(VLIBCStrTrimSpace(inside, inside + 1), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(VLIBCStrTrimSpace(nullptr, nullptr), -1);
}

TEST(StrSplit, SepKeepsEmptyTokensTokSkipsThem)
{
	struct Case {
		const char *text, *delims;
		Items sep, tok;
	} cases[] = {
		{"a,,b", ",", {"a", "", "b"}, {"a", "b"}},
		{",a;b,", ",;", {"", "a", "b", ""}, {"a", "b"}},
		{"", ",", {""}, {}},
		{"no delimiter", ",", {"no delimiter"}, {"no delimiter"}},
	};
	for (const Case &c : cases) {
		VLIBSZLIST *pList = VLIBCSzListAlloc(0);
		// The item pushed first shows that splitting appends to the list and counts just the
		// tokens it added.
		VLIBCSzListPush(&pList, "before");
		EXPECT_EQ(VLIBCStrSep(c.text, c.delims, &pList), static_cast<int>(c.sep.size())) << c.text;
		Items want = {"before"};
		want.insert(want.end(), c.sep.begin(), c.sep.end());
		EXPECT_EQ(items(pList), want);
		// The list is emptied so that the second split is compared alone.
		VLIBCSzListRemoveAll(pList);
		EXPECT_EQ(VLIBCStrTok(c.text, c.delims, &pList), static_cast<int>(c.tok.size())) << c.text;
		EXPECT_EQ(items(pList), c.tok);
		VLIBCSzListFree(pList);
	}

	VLIBSZLIST *pNull = nullptr;
	VLIBCErrSet(0);
	EXPECT_EQ(VLIBCStrSep("a", ",", &pNull), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(VLIBCStrTok(nullptr, ",", &pNull), -1);
}

TEST(StrSplit, SepNextSkipsEmptyTokens)
{
	// The text has to be a writable array, not a literal. The cursor carries the position between
	// calls: two commas are skipped to reach "a", two more to reach "b", and after the last comma
	// the answer stays null.
	char text[] = ",,a,,b,";
	char *cursor = text;
	EXPECT_STREQ(VLIBCStrSepNext(&cursor, ","), "a");
	EXPECT_STREQ(VLIBCStrSepNext(&cursor, ","), "b");
	EXPECT_EQ(VLIBCStrSepNext(&cursor, ","), nullptr);
	EXPECT_EQ(VLIBCStrSepNext(&cursor, ","), nullptr);
	EXPECT_EQ(VLIBCStrSepNext(nullptr, ","), nullptr);
}

TEST(StrSplit, SepPairTrimsAndUnquotesBothSides)
{
	struct Case {
		const char *text;
		int want;
		Items pair;
	} cases[] = {
		{"k = \"v\"", 0, {"k", "v"}},
		{" key=a=b ", 0, {"key", "a=b"}}, // split at the first "="
		{"k=", 0, {"k", ""}},
		{"no pair", -1, {}},
		{" = v", -1, {}},
		{"\"\"=v", -1, {}},
	};
	// A key that is empty after trimming and unquoting is refused, an empty value is not. A
	// refused text leaves the list empty.
	for (const Case &c : cases) {
		VLIBSZLIST *pList = VLIBCSzListAlloc(0);
		VLIBCErrSet(0);
		EXPECT_EQ(VLIBCStrSepPair(c.text, &pList), c.want) << c.text;
		EXPECT_EQ(items(pList), c.pair) << c.text;
		if (c.want < 0) {
			EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
		}
		VLIBCSzListFree(pList);
	}
}

TEST(StrFormat, GetAndSetGrowTheBufferUntilTheTextFits)
{
	const std::string long_text(300, 'x');
	// The 300 letters and "-42" need 304 bytes with the terminator. The result belongs to the
	// caller, who gives it back with VLIBCStrPut; null is accepted there.
	char *sz = VLIBCStrGet("%s-%d", long_text.c_str(), 42);
	ASSERT_NE(sz, nullptr);
	EXPECT_EQ(sz, long_text + "-42");
	VLIBCStrPut(sz);
	VLIBCStrPut(nullptr);

	int cb = 0;
	int cch = 0;
	char *buf = VLIBCStrSet(nullptr, &cb, &cch, "%s", "short");
	ASSERT_NE(buf, nullptr);
	// A null buffer with size 0 starts at 256 bytes even for a short text.
	EXPECT_EQ(cb, 256);
	EXPECT_EQ(cch, 5);
	EXPECT_STREQ(buf, "short");
	buf = VLIBCStrSet(buf, &cb, &cch, "%s!", long_text.c_str());
	ASSERT_NE(buf, nullptr);
	// The 300 letters and "!" make 301 characters, and the terminator makes 302: here growth goes
	// to the exact size needed.
	EXPECT_EQ(cb, 302);
	EXPECT_EQ(cch, 301);
	EXPECT_EQ(buf, long_text + "!");
	std::free(buf);
}

TEST(StrFormat, VPrintfGrowsAndAsksForASecondPass)
{
	int cb = 4;
	int cch = -1;
	char *buf = static_cast<char *>(std::malloc(4));
	// Three digits and the terminator fill the four bytes exactly, so no growth is asked for.
	EXPECT_EQ(vprintf_into(&buf, &cb, &cch, "%d", 123), 0);
	EXPECT_STREQ(buf, "123");
	// A result of 1 means that the buffer was enlarged but the text must be formatted again. 12345
	// needs 5 + 1 = 6 bytes; the repeated call then returns 0.
	EXPECT_EQ(vprintf_into(&buf, &cb, &cch, "%d", 12345), 1);
	EXPECT_EQ(cb, 6);
	EXPECT_EQ(cch, 5);
	EXPECT_EQ(vprintf_into(&buf, &cb, nullptr, "%d", 12345), 0);
	EXPECT_STREQ(buf, "12345");

	int zero = 0;
	char *none = nullptr;
	VLIBCErrSet(0);
	EXPECT_EQ(vprintf_into(&none, &cb, nullptr, "x"), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(vprintf_into(&buf, &zero, nullptr, "x"), -1);
	EXPECT_EQ(vprintf_into(&buf, nullptr, nullptr, "x"), -1);
	EXPECT_EQ(vprintf_into(nullptr, &cb, nullptr, "x"), -1);
	std::free(buf);

	const char *no_format = nullptr;
	EXPECT_EQ(VLIBCStrGet(no_format), nullptr);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	char keep[8] = "kept";
	int cbKeep = 0;
	// A buffer given with size 0 is refused and must be neither freed nor changed; here it is an
	// array on the stack.
	EXPECT_EQ(VLIBCStrSet(keep, &cbKeep, nullptr, "%s", "x"), nullptr);
	EXPECT_STREQ(keep, "kept");
}

TEST(StrCat, AppendsAndGrowsInSteps)
{
	char *buf = nullptr;
	int cb = 0;
	// Appending null adds no text but still allocates the first 1024 bytes, holding an empty
	// string.
	EXPECT_EQ(VLIBCStrCat(&buf, &cb, nullptr), 0);
	EXPECT_EQ(cb, 1024);
	EXPECT_STREQ(buf, "");
	EXPECT_EQ(VLIBCStrCat(&buf, &cb, "abc"), 0);
	EXPECT_EQ(VLIBCStrCat(&buf, &cb, ""), 0);
	EXPECT_STREQ(buf, "abc");

	// Free room 1024 - 3 is not more than 1021 bytes: one more step of 1024.
	const std::string fill(1021, 'f');
	EXPECT_EQ(VLIBCStrCat(&buf, &cb, fill.c_str()), 0);
	EXPECT_EQ(cb, 2048);
	EXPECT_EQ(buf, "abc" + fill);
	// A long text grows the buffer by its own length + 1.
	const std::string big(5000, 'b');
	EXPECT_EQ(VLIBCStrCat(&buf, &cb, big.c_str()), 0);
	EXPECT_EQ(cb, 2048 + 5001);
	EXPECT_EQ(buf, "abc" + fill + big);
	// Appending the buffer to itself survives the move.
	const std::string all = buf;
	// The text is 3 + 1021 + 5000 = 6024 characters long. Twice that needs 12049 bytes and the
	// buffer has 7049, so the block has to grow while the source lies inside it.
	EXPECT_EQ(VLIBCStrCat(&buf, &cb, buf), 0);
	EXPECT_EQ(buf, all + all);
	std::free(buf);

	char *first = nullptr;
	int cbFirst = 0;
	EXPECT_EQ(VLIBCStrCat(&first, &cbFirst, big.c_str()), 0);
	EXPECT_EQ(cbFirst, 5001);
	EXPECT_EQ(first, big);
	std::free(first);

	EXPECT_EQ(VLIBCStrCat(nullptr, &cb, "x"), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

TEST(StrReplace, ReplacesTheFirstOccurrenceWhenItFits)
{
	char abc[8] = "abc";
	char out[8];
	VLIBCErrSet(0);
	// "axyzc" takes five characters and a terminator, so 5 bytes fail and 6 are enough. A text
	// without the searched part gives 0, which is not an error.
	EXPECT_EQ(VLIBCStrReplace(abc, "b", "xyz", out, 5), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BUF_TOO_SMALL);
	EXPECT_EQ(VLIBCStrReplace(abc, "b", "xyz", out, 6), 1);
	EXPECT_STREQ(out, "axyzc");
	EXPECT_STREQ(abc, "abc");
	EXPECT_EQ(VLIBCStrReplace(abc, "q", "xyz", out, 6), 0);

	struct Case {
		const char *text, *old, *rep, *want;
	} cases[] = {
		{"a.b.c", ".", "::", "a::b.c"}, // only the first
		{"abcabc", "abc", "", "abc"},
		{"abc", "c", "CDE", "abCDE"},
		{"abc", "a", "", "bc"},
	};
	for (const Case &c : cases) {
		char buf[16];
		std::strcpy(buf, c.text);
		// With a null output the change is made in place, and the size is that of the text's own
		// buffer.
		EXPECT_EQ(VLIBCStrReplace(buf, c.old, c.rep, nullptr, sizeof buf), 1) << c.text;
		EXPECT_STREQ(buf, c.want);
	}

	char del[] = "path/to/x";
	EXPECT_EQ(VLIBCStrDelete(del, "/to", nullptr, sizeof del), 1);
	EXPECT_STREQ(del, "path/x");
	EXPECT_EQ(VLIBCStrDelete(del, nullptr, nullptr, sizeof del), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

TEST(StrCaseLower, LowersAsciiBytesInPlaceOrIntoABuffer)
{
	char text[] = "MiXeD Ä";
	char out[16];
	EXPECT_EQ(VLIBCStrCaseLower(text, 0, out, sizeof out), out);
	EXPECT_STREQ(out, "mixed Ä");
	EXPECT_STREQ(text, "MiXeD Ä");
	// The size equals the length without the terminator, one byte too few.
	EXPECT_EQ(VLIBCStrCaseLower(text, 0, out, static_cast<int>(std::strlen(text))), nullptr);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BUF_TOO_SMALL);
	EXPECT_EQ(VLIBCStrCaseLower(text, 0, nullptr, 0), text);
	EXPECT_STREQ(text, "mixed Ä");
	EXPECT_EQ(VLIBCStrCaseLower(nullptr, 0, out, sizeof out), nullptr);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

TEST(StrDecodeColon, DecodesTheEscapesOfStoredNames)
{
	struct Case {
		const char *in, *out;
	} cases[] = {
		{"a;,b;;c", "a:b;c"},
		{"a;xb", "a"},
		{"end;", "end"},
		{"plain", "plain"},
		{";,;,", "::"},
	};
	// ";," stands for a colon and ";;" for a semicolon. A semicolon before anything else, or at
	// the end, stops the decoding: "a;xb" gives "a".
	for (const Case &c : cases) {
		char out[16];
		EXPECT_EQ(VLIBCStrDecodeColon(c.in, out, sizeof out), static_cast<int>(std::strlen(c.out))) << c.in;
		EXPECT_STREQ(out, c.out);
	}
	char small[4];
	VLIBCErrSet(0);
	// The decoded text "a:b" and its terminator would take exactly these four bytes, yet the call
	// fails: the size of the result is not enough room.
	EXPECT_EQ(VLIBCStrDecodeColon("a;,b", small, sizeof small), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BUF_TOO_SMALL);
	char same[] = "a;,b";
	EXPECT_EQ(VLIBCStrDecodeColon(same, same, sizeof same), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

TEST(Buffers, CheckAndReallocGrowsOnlyWhenNeeded)
{
	void *p = nullptr;
	int cb = 0;
	ASSERT_EQ(VLIBCCheckAndRealloc(&p, &cb, 16), 0);
	EXPECT_EQ(cb, 16);
	// The first allocation comes back filled with zeros.
	EXPECT_EQ(std::memcmp(p, std::string(16, '\0').data(), 16), 0);
	void *same = p;
	EXPECT_EQ(VLIBCCheckAndRealloc(&p, &cb, 8), 0);
	EXPECT_EQ(p, same);
	EXPECT_EQ(cb, 16);
	std::memcpy(p, "kept", 5);
	EXPECT_EQ(VLIBCCheckAndRealloc(&p, &cb, 4096), 0);
	EXPECT_EQ(cb, 4096);
	EXPECT_STREQ(static_cast<char *>(p), "kept");

	int zero = 0;
	VLIBCErrSet(0);
	// Size 0 goes with a null pointer; with a block already there it is refused.
	EXPECT_EQ(VLIBCCheckAndRealloc(&p, &zero, 8), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(VLIBCCheckAndRealloc(&p, &cb, 0), -1);
	EXPECT_EQ(VLIBCCheckAndRealloc(&p, nullptr, 8), -1);
	std::free(p);

	void *q = VLIBCRealloc(nullptr, 10);
	ASSERT_NE(q, nullptr);
	q = VLIBCRealloc(q, 100);
	ASSERT_NE(q, nullptr);
	EXPECT_EQ(VLIBCRealloc(q, 0), nullptr);
}

} // namespace

} // namespace vexo::test::core
