/*
 * Pins down the return values, error codes and buffer effects of the Unicode string calls:
 * caseless comparison, upper-casing in UTF-8 and UTF-16, code point counting and the collator. A
 * failing call shows in its return value, and the reason is then read from a shared error code, so
 * a check of that code must directly follow the call it belongs to. Comparison fails with -2
 * because -1 already means "less"; the other integer calls fail with -1.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unicode/ustring.h>

#include "vexocore/error.h"
#include "vexocore/unicode.h"

namespace vexo::test::core {

namespace {

TEST(UnicodeCaseCmp, ComparesWithFullCaseMappingAndCollation)
{
	struct Case {
		const char *a, *b;
		int want;
	} cases[] = {
		{"straße", "STRASSE", 0}, // full upper-casing maps ß to SS
		{"a", "B", -1},
		{"B", "a", 1},
		{"Ärger", "äRGER", 0},
		{"ǆemal", "ǅEMAL", 0}, // the three cases of the dz digraph
		{"", "", 0},
		{"", "a", -1},
		{"Zeta", "alpha", 1},
	};
	for (const Case &c : cases)
		EXPECT_EQ(VLIBCUnicodeUTF8StrCaseCmp(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

TEST(UnicodeCaseCmp, FailsWithMinusTwoOnBadInput)
{
	// Cleared first so that a code left by an earlier call cannot satisfy the check below.
	VLIBCErrSet(0);
	EXPECT_EQ(VLIBCUnicodeUTF8StrCaseCmp("ok", "bad\xff"), -2);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_UNICODE);
	VLIBCErrSet(0);
	EXPECT_EQ(VLIBCUnicodeUTF8StrCaseCmp("\xc3", "ok"), -2); // truncated sequence
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_UNICODE);
	EXPECT_EQ(VLIBCUnicodeUTF8StrCaseCmp(nullptr, "a"), -2);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(VLIBCUnicodeUTF8StrCaseCmp("a", nullptr), -2);
}

TEST(UnicodeUpper, CopiesOnlyWhenTheWholeTextFits)
{
	char buf[16];
	// U+01C6 upper-cases to U+01C4, two bytes each: a 2-byte buffer has no room for the NUL.
	std::memcpy(buf, "junk", 5);
	// The result is the length without the NUL even when nothing is copied, so a result not below
	// the buffer size means no room: 2 against 2 here, 2 against 3 below.
	EXPECT_EQ(VLIBCUnicodeUTF8StrUpper("ǆ", buf, 2), 2);
	EXPECT_STREQ(buf, "");
	EXPECT_EQ(VLIBCUnicodeUTF8StrUpper("ǆ", buf, 3), 2);
	EXPECT_STREQ(buf, "Ǆ");

	EXPECT_EQ(VLIBCUnicodeUTF8StrUpper("straße", buf, sizeof buf), 7);
	EXPECT_STREQ(buf, "STRASSE");
	EXPECT_EQ(VLIBCUnicodeUTF8StrUpper("straße", nullptr, 0), 7); // measuring only
	std::memcpy(buf, "junk", 5);
	EXPECT_EQ(VLIBCUnicodeUTF8StrUpper("", buf, sizeof buf), 0);
	EXPECT_STREQ(buf, "");
}

TEST(UnicodeUpper, RefusesBadArgumentsAndInvalidText)
{
	char buf[8];
	// A null destination with size 4 is refused, though with size 0 it only measures.
	struct Case {
		const char *src;
		char *dst;
		int cb;
		int code;
	} cases[] = {
		{nullptr, buf, 8, VLIBC_ERR_BAD_PARAM},
		{"a", buf, -1, VLIBC_ERR_BAD_PARAM},
		{"a", nullptr, 4, VLIBC_ERR_BAD_PARAM},
		{"a\xfe", buf, 8, VLIBC_ERR_UNICODE},
	};
	for (const Case &c : cases) {
		// Rows that follow each other expect the same code, so each must start from a cleared one.
		VLIBCErrSet(0);
		EXPECT_EQ(VLIBCUnicodeUTF8StrUpper(c.src, c.dst, c.cb), -1);
		EXPECT_EQ(VLIBCErrGet(), c.code);
	}
}

TEST(UnicodeUpper, Utf16GrowsTheBufferWhenTheResultHasNoRoomForItsTerminator)
{
	struct Case {
		const char *text;
		int cap;
		const char *want;
	} cases[] = {
		{"straße", 1, "STRASSE"}, // longer than the capacity
		{"ab", 2, "AB"},          // exactly the capacity, so no room for the terminator
		{"ab", 3, "AB"},          // fits as it is
	};
	for (const Case &c : cases) {
		UChar src[32];
		int32_t n = 0;
		UErrorCode st = U_ZERO_ERROR;
		u_strFromUTF8(src, 32, &n, c.text, -1, &st);
		ASSERT_TRUE(U_SUCCESS(st));
		UChar *dst = static_cast<UChar *>(std::malloc(c.cap * sizeof(UChar)));
		// Passed by address because growing may move the buffer: "straße" needs 8 units and starts
		// with 1. What dst holds afterwards is what gets read and freed.
		const int len = VLIBCUnicodeUTF16StrUpper(src, &dst, c.cap);
		char out[32];
		int32_t cb = 0;
		st = U_ZERO_ERROR;
		// Length -1 makes ICU read up to the NUL, so this also relies on the terminator being
		// written.
		u_strToUTF8(out, sizeof out, &cb, dst, -1, &st);
		EXPECT_EQ(len, static_cast<int>(std::strlen(c.want))) << c.text;
		EXPECT_STREQ(out, c.want);
		std::free(dst);
	}

	UChar one[] = {u'a', 0};
	UChar *none = nullptr;
	EXPECT_EQ(VLIBCUnicodeUTF16StrUpper(one, &none, 4), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	UChar *dst = static_cast<UChar *>(std::malloc(4 * sizeof(UChar)));
	EXPECT_EQ(VLIBCUnicodeUTF16StrUpper(one, &dst, 0), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	std::free(dst);
}

TEST(UnicodeCountChar, CountsCodePointsNotBytesOrUnits)
{
	EXPECT_EQ(VLIBCUnicodeUTF8StrCountChar("日本"), 2); // six bytes
	EXPECT_EQ(VLIBCUnicodeUTF8StrCountChar("a😀b"), 3); // a surrogate pair in UTF-16
	EXPECT_EQ(VLIBCUnicodeUTF8StrCountChar(""), 0);
	EXPECT_EQ(VLIBCUnicodeUTF8StrCountChar("\x80"), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_UNICODE);
	EXPECT_EQ(VLIBCUnicodeUTF8StrCountChar(nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

TEST(UnicodeCollator, RootLocaleIsAcceptedAndTheCollatorIsKept)
{
	// Starts non-empty so that the empty string below proves the call stored a result.
	const char *szLocale = "unset";
	EXPECT_EQ(VLIBCUnicodeGetLocale(1, &szLocale), 1);
	EXPECT_STREQ(szLocale, "");
	EXPECT_EQ(VLIBCUnicodeGetLocale(0, nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);

	UCollator *pColl = VLIBCUnicodeOpenCollator();
	ASSERT_NE(pColl, nullptr);
	// The same pointer comes back, so closing it here would break later users.
	EXPECT_EQ(VLIBCUnicodeOpenCollator(), pColl);
}

} // namespace

} // namespace vexo::test::core
