/*
 * Checks the scrambling of byte buffers and the base64 text form built on it. The helpers
 * crypt_buf, encrypt and decrypt size the output, check the call's result and return a string, so
 * the tests can compare plain strings. Fixed texts and a hash pin the stored format, round trips
 * cover many lengths, and the rest covers buffer limits, malformed text and a second process.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "vexocore/cipher.h"
#include "vexocore/error.h"

namespace vexo::test::core {

namespace {

std::string crypt_buf(const std::string &in)
{
	std::string out(in.size(), '\0');
	// cb goes in as the room available and comes back as the number of bytes produced.
	int cb = static_cast<int>(out.size());
	EXPECT_EQ(VEXOBufCrypt(in.data(), static_cast<int>(in.size()), out.data(), &cb), 0);
	EXPECT_EQ(cb, static_cast<int>(in.size()));
	return out;
}

std::string encrypt(const std::string &plain)
{
	// Four characters for every three bytes begun, plus the terminator: 8 bytes give 4 * (10 / 3)
	// + 1 = 13. The 'x' filling keeps a missing terminator from being hidden by zeros.
	std::vector<char> out(4 * ((plain.size() + 2) / 3) + 1, 'x');
	const char *r = VLIBCryptSzEncrypt(plain.c_str(), out.data(), static_cast<int>(out.size()));
	EXPECT_EQ(r, out.data()) << plain;
	return r ? r : "";
}

std::string decrypt(const std::string &stored)
{
	std::vector<char> out(3 * ((stored.size() + 3) / 4) + 1, 'x');
	const char *r = VLIBCryptSzDecrypt(stored.c_str(), out.data(), static_cast<int>(out.size()));
	EXPECT_EQ(r, out.data()) << stored;
	return r ? r : "";
}

// Folds a long output into one number that depends on the bytes and their order, so a test can pin
// 1000 bytes in a single constant.
std::uint64_t fnv1a(const std::string &s)
{
	std::uint64_t h = 1469598103934665603ULL;
	for (unsigned char c : s) {
		h ^= c;
		h *= 1099511628211ULL;
	}
	return h;
}

// Since 7 is odd, the bytes run through all 256 values before repeating. One of them is zero, at
// index 219, because 219 * 7 + 3 = 1536 = 6 * 256.
std::string pattern(size_t n)
{
	std::string s(n, '\0');
	for (size_t i = 0; i < n; ++i)
		s[i] = static_cast<char>(i * 7 + 3);
	return s;
}

// The stored format: these were written once and must read back the same for ever.
TEST(Cipher, StoredFormIsFixed)
{
	const struct {
		const char *plain, *stored;
	} pins[] = {
		{"password", "AwNjrrVXWL8="},
		{"admin123!", "/HQ67xsb0QI7"},
		{"a", "/A=="},
		{"Ab9#xyz_long pass phrase 2024", "gBIpMkW1O6ZUVVQUPjEuefhidqawnMoyvzUSCuo="},
		{"", ""},
	};
	for (const auto &p : pins) {
		EXPECT_EQ(encrypt(p.plain), p.stored);
		EXPECT_EQ(decrypt(p.stored), p.plain);
	}
	// Past the first wraps of the byte counter.
	EXPECT_EQ(fnv1a(crypt_buf(pattern(1000))), 0x63df154b0a270947ULL);
}

TEST(Cipher, ScramblingTwiceRestoresEveryLength)
{
	std::mt19937 rng(11);
	// Single steps up to 300 cover every length around 256; steps of 97 then sample beyond 1024.
	for (size_t len = 0; len <= 1100; len += (len < 300 ? 1 : 97)) {
		std::string in(len, '\0');
		for (auto &ch : in)
			ch = static_cast<char>(rng());
		const std::string once = crypt_buf(in);
		// An empty input equals its output, and a very short one might do so by chance.
		if (len >= 8) {
			EXPECT_NE(once, in) << len;
		}
		ASSERT_EQ(crypt_buf(once), in) << len;
	}
	// 256 equal bytes and beyond: the wrap counter must change the stream, not repeat it.
	const std::string zeros = crypt_buf(std::string(512, '\0'));
	EXPECT_NE(zeros.substr(0, 256), zeros.substr(256));
}

TEST(Cipher, EncryptAndDecryptAreTheSameCipherAndWorkInPlace)
{
	const std::string in = pattern(40);
	std::string a(40, '\0'), b(40, '\0');
	int ca = 40, cb = 40;
	ASSERT_EQ(VEXOBufEncrypt(in.data(), 40, a.data(), &ca), 0);
	ASSERT_EQ(VEXOBufDecrypt(in.data(), 40, b.data(), &cb), 0);
	EXPECT_EQ(a, b);
	std::string inplace = in;
	int cc = 40;
	ASSERT_EQ(VEXOBufCrypt(inplace.data(), 40, inplace.data(), &cc), 0);
	EXPECT_EQ(inplace, a);
}

TEST(Cipher, ZeroFillsTheRestAndRefusesAShortBuffer)
{
	char out[12];
	std::memset(out, 'x', sizeof out);
	int cb = 10;
	ASSERT_EQ(VEXOBufCrypt("abcd", 4, out, &cb), 0);
	EXPECT_EQ(cb, 4);
	// Of the 10 bytes declared, 4 hold output and 6 are zeroed; the eleventh lies outside and
	// keeps its 'x'.
	EXPECT_EQ(std::string(out + 4, 7), std::string(6, '\0') + "x");

	std::memset(out, 'x', sizeof out);
	cb = 3;
	EXPECT_EQ(VEXOBufCrypt("abcd", 4, out, &cb), -1);
	// On refusal the 3 declared bytes are still zeroed, and the fourth is untouched.
	EXPECT_EQ(std::string(out, 4), std::string(3, '\0') + "x");
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BUF_TOO_SMALL);

	cb = 10;
	EXPECT_EQ(VEXOBufCrypt(nullptr, 4, out, &cb), -1);
	EXPECT_EQ(VEXOBufCrypt("abcd", 4, nullptr, &cb), -1);
	EXPECT_EQ(VEXOBufCrypt("abcd", 4, out, nullptr), -1);
	EXPECT_EQ(VEXOBufCrypt("abcd", -1, out, &cb), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

TEST(CipherText, RestoresManyTexts)
{
	std::mt19937 rng(5);
	for (size_t len = 0; len <= 400; ++len) {
		// The bytes drawn lie between 1 and 255, as a zero would end the C string early.
		std::string plain(len, '\0');
		for (auto &ch : plain)
			ch = static_cast<char>(1 + rng() % 255);
		const std::string stored = encrypt(plain);
		ASSERT_EQ(stored.size(), 4 * ((len + 2) / 3)) << len;
		ASSERT_EQ(decrypt(stored), plain) << len;
	}
}

TEST(CipherText, BufferSizes)
{
	char out[32];
	EXPECT_EQ(VLIBCryptSzEncrypt("12345678", out, 12), nullptr);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BUF_TOO_SMALL);
	ASSERT_EQ(VLIBCryptSzEncrypt("12345678", out, 13), out);
	ASSERT_EQ(std::strlen(out), 12u);

	const std::string stored = out;
	char plain[16];
	// The room needed is reckoned as three bytes per four characters plus the terminator, 3 * 3 +
	// 1 = 10. So 9 is refused although the text and its terminator would fit.
	EXPECT_EQ(VLIBCryptSzDecrypt(stored.c_str(), plain, 9), nullptr);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BUF_TOO_SMALL);
	std::memset(plain, 'x', sizeof plain);
	ASSERT_EQ(VLIBCryptSzDecrypt(stored.c_str(), plain, 10), plain);
	EXPECT_STREQ(plain, "12345678");
}

TEST(CipherText, RefusesMalformedTextAndNullArguments)
{
	char buf[32];
	// In turn: a blank inside, a length that is no multiple of four, '=' before the end, and a
	// line break.
	for (const char *bad : {"YW J", "AwNjrrVXWL8", "AwNj=rVX", "Aw\nN"}) {
		VLIBCErrSet(0);
		EXPECT_EQ(VLIBCryptSzDecrypt(bad, buf, sizeof buf), nullptr) << bad;
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_MALFORMED) << bad;
	}
	EXPECT_EQ(VLIBCryptSzEncrypt(nullptr, buf, sizeof buf), nullptr);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(VLIBCryptSzEncrypt("a", nullptr, 8), nullptr);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(VLIBCryptSzDecrypt(nullptr, buf, sizeof buf), nullptr);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(VLIBCryptSzDecrypt("YQ==", nullptr, 8), nullptr);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

// Another process writes the same stored form: nothing of the output depends on the process.
TEST(CipherText, AnotherProcessWritesTheSameStoredForm)
{
	// Only indexes 1 to 200 of the pattern are used, which stops short of its zero byte at 219;
	// encrypt passes a C string.
	const std::string plain = "shared secret " + pattern(300).substr(1, 200);
	const std::string here = encrypt(plain);
	EXPECT_EQ(core::in_child([&] {
		char out[512];
		const char *r = VLIBCryptSzEncrypt(plain.c_str(), out, sizeof out);
		return r != nullptr && here == r ? 0 : 1;
	}),
		  0);
}

} // namespace

} // namespace vexo::test::core
