/*
 * Checks a base64 encoder and decoder against known texts, buffers that are too small and random
 * bytes. The encode helper gives the encoder just the room it needs and checks the terminator, and
 * the round-trip test feeds its text to the decoder. The forms without an output buffer share a
 * static one, so a result holds only until the next such call. The decoder's count goes in as the
 * room and comes back as the bytes written, also when it refuses the text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vexocore/base64.h"

namespace vexo::test::core {

namespace {

std::string encode(const std::string &in, int stop = 0)
{
	// Four characters for each 3 bytes begun, plus the terminator: 5 bytes give 4 * 2 + 1 = 9. The
	// fill of 'x' shows that the encoder writes the 0 itself.
	std::vector<char> out(4 * ((in.size() + 2) / 3) + 1, 'x');
	EXPECT_EQ(VEXOEncodingBase64Encode(in.data(), in.size(), out.data(), out.size(), stop), 1);
	EXPECT_EQ(out.back(), '\0');
	return out.data();
}

TEST(Base64Encode, KnownTexts)
{
	const struct {
		std::string in, out;
	} cases[] = {
		{"", ""},
		{"a", "YQ=="},
		{"ab", "YWI="},
		{"abc", "YWJj"},
		{"abcd", "YWJjZA=="},
		{"Man is", "TWFuIGlz"},
		{std::string("\xfb\xff\xfe\x00\x01", 5), "+//+AAE="},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(encode(c.in), c.out) << c.in;
		EXPECT_STREQ(VEXOEncodingBase64EncodeBuf(c.in.data(), c.in.size()), c.out.c_str());
	}
}

TEST(Base64Encode, WritesOnlyWholeGroupsThatFitAndZeroFillsTheRest)
{
	char buf[9];
	std::memset(buf, 'x', sizeof buf);
	ASSERT_EQ(VEXOEncodingBase64Encode("abc", 3, buf, 4, 0), 1);
	EXPECT_EQ(std::string(buf, 5), "YWJjx"); // no terminator: the caller gave exactly 4

	std::memset(buf, 'x', sizeof buf);
	ASSERT_EQ(VEXOEncodingBase64Encode("abc", 3, buf, 5, 0), 1);
	EXPECT_EQ(std::string(buf, 6), std::string("YWJj\0x", 6));

	// The second group would need 4 more characters than the 7 bytes hold.
	std::memset(buf, 'x', sizeof buf);
	ASSERT_EQ(VEXOEncodingBase64Encode("abcdef", 6, buf, 7, 0), 1);
	EXPECT_EQ(std::string(buf, 8), std::string("YWJj\0\0\0x", 8));

	std::memset(buf, 'x', sizeof buf);
	// No room is not an error: the result is 1 and nothing is written, not even a terminator.
	ASSERT_EQ(VEXOEncodingBase64Encode("abc", 3, buf, 0, 0), 1);
	EXPECT_EQ(buf[0], 'x');
}

TEST(Base64Encode, StopsAtAGroupThatStartsWithZero)
{
	const std::string in("abc\0de", 6);
	EXPECT_EQ(encode(in, 0), "YWJjAGRl");
	EXPECT_EQ(encode(in, 1), "YWJj");
	// A 0 inside a group is encoded with it.
	EXPECT_EQ(encode(std::string("a\0b", 3), 1), "YQBi");
	// The 4 bytes take in the terminator, which starts the second group and so ends the encoding.
	// With "ab" it is the third byte of the first group and is encoded as the final "A".
	EXPECT_STREQ(VEXOEncodingBase64EncodeSz("abc", 4), "YWJj");
	EXPECT_STREQ(VEXOEncodingBase64EncodeSz("ab", 3), "YWIA");
}

TEST(Base64Encode, StaticBufferIsSharedAndAlwaysTerminated)
{
	char *first = VEXOEncodingBase64EncodeBuf("a", 1);
	char *second = VEXOEncodingBase64EncodeBuf("abc", 3);
	EXPECT_EQ(first, second);
	EXPECT_STREQ(first, "YWJj");

	// Longer than the buffer holds: whole groups up to the last byte, which stays 0.
	const std::string big(3000, 'z');
	const char *out = VEXOEncodingBase64EncodeBuf(big.data(), big.size());
	// 3000 bytes would need 4000 characters; 3068 is 767 whole groups.
	EXPECT_EQ(std::strlen(out), 3068u);
	EXPECT_EQ(std::string(out, 8), "enp6enp6");
}

TEST(Base64Encode, NullArguments)
{
	char buf[8];
	EXPECT_EQ(VEXOEncodingBase64Encode(nullptr, 1, buf, sizeof buf, 0), 0);
	EXPECT_EQ(VEXOEncodingBase64Encode("a", 1, nullptr, 8, 0), 0);
	EXPECT_EQ(VEXOEncodingBase64EncodeStatic(nullptr, 1, 0), nullptr);
	EXPECT_EQ(VEXOEncodingBase64EncodeSz(nullptr, 1), nullptr);
}

TEST(Base64Decode, WholeInputPartialInputAndStops)
{
	// After a failure the bytes finished so far stay: "YWI" holds 18 bits, enough for "ab" but not
	// a whole group. "YW Jj" has only 12 good bits before the blank, so just "a" comes out.
	const struct {
		const char *in;
		int room;
		std::string out;
		int rc;
	} cases[] = {
		{"YWI=", 8, "ab", 1},
		{"YQ==", 8, "a", 1},
		{"YWJj", 8, "abc", 1},
		{"YWJjZA==", 8, "abcd", 1},
		{"+//+AAE=", 8, std::string("\xfb\xff\xfe\x00\x01", 5), 1},
		{"", 8, "", 1},
		{"YWI", 8, "ab", 0},       // an unfinished last group
		{"YQ", 8, "a", 0},
		{"YQ==YQ==", 8, "a", 0},   // padding before the last group
		{"YQ=A", 8, "a", 0},       // "=" not followed by "="
		{"Y===", 8, "", 0},        // "=" too early in the group
		{"=", 8, "", 0},
		{"YW Jj", 8, "a", 0},      // white space is not accepted
		{"YWJj\n", 8, "abc", 0},
		{"YW*j", 8, "a", 0},
		{"YWJj", 2, "ab", 0},      // the third byte does not fit
		{"YQ==", 0, "", 0},
	};
	for (const auto &c : cases) {
		char buf[16];
		std::memset(buf, 'x', sizeof buf);
		int cb = c.room;
		EXPECT_EQ(VEXOEncodingBase64Decode(c.in, std::strlen(c.in), buf, &cb), c.rc) << c.in;
		EXPECT_EQ(std::string(buf, cb), c.out) << c.in;
		// Bits left over from an unfinished byte must not be written behind the count.
		EXPECT_EQ(buf[cb], 'x') << c.in;
	}
}

TEST(Base64Decode, NullArguments)
{
	char buf[4];
	int cb = sizeof buf;
	EXPECT_EQ(VEXOEncodingBase64Decode(nullptr, 4, buf, &cb), 0);
	EXPECT_EQ(VEXOEncodingBase64Decode("YWJj", 4, nullptr, &cb), 0);
	EXPECT_EQ(VEXOEncodingBase64Decode("YWJj", 4, buf, nullptr), 0);
}

TEST(Base64, RoundTripOfEveryLengthAndByte)
{
	std::mt19937 rng(7);
	for (size_t len = 0; len <= 300; ++len) {
		std::string in(len, '\0');
		for (auto &ch : in)
			ch = static_cast<char>(rng());
		const std::string text = encode(in);
		ASSERT_EQ(text.size(), 4 * ((len + 2) / 3));
		std::vector<char> out(len + 1);
		// The room is exactly the decoded length, so the decoder must not ask for space for
		// padding or a terminator.
		int cb = static_cast<int>(len);
		ASSERT_EQ(VEXOEncodingBase64Decode(text.data(), text.size(), out.data(), &cb), 1) << len;
		ASSERT_EQ(std::string(out.data(), cb), in) << len;
	}
}

} // namespace

} // namespace vexo::test::core
