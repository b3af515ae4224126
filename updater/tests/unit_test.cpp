// The updater's text helpers: the shell words it builds command lines from, and the decimal
// numbers it reads from version records.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>

#include "decimal.h"
#include "exit_code.h"
#include "shell.h"

namespace vexo::test::updater {
namespace {

TEST(UpdaterShellQuote, PlainTextStaysAndEverythingElseIsOneWord)
{
	const struct {
		const char *text;
		const char *whenNeeded;
		const char *always;
	} kCases[] = {
		{"/volume1/upd@te/rd.bin", "/volume1/upd@te/rd.bin", "'/volume1/upd@te/rd.bin'"},
		{"mtd_RedBoot Config", "'mtd_RedBoot Config'", "'mtd_RedBoot Config'"},
		{"a;rm -rf /", "'a;rm -rf /'", "'a;rm -rf /'"},
		{"$(reboot)`x`", "'$(reboot)`x`'", "'$(reboot)`x`'"},
		{"it's", "'it'\\''s'", "'it'\\''s'"},
		{"", "''", "''"},
	};
	for (const auto &c : kCases) {
		EXPECT_EQ(shell_word(c.text), c.whenNeeded) << c.text;
		EXPECT_EQ(shell_word(c.text, UPDTQuote::Always), c.always) << c.text;
	}
	EXPECT_EQ(shell_word(static_cast<const char *>(nullptr)), "''");
}

TEST(UpdaterDecimal, OnlyWholeNumbersThatFit)
{
	const struct {
		const char *text;
		bool ok;
		int value;
	} kCases[] = {
		{"5010", true, 5010}, {" 42 ", true, 42},     {"-1", true, -1},        {"0", true, 0},
		{"", false, 0},       {"5010x", false, 0},    {"x5010", false, 0},     {"5 0", false, 0},
		{"2147483648", false, 0}, {"99999999999999999999", false, 0},
	};
	for (const auto &c : kCases) {
		int v = 0;
		EXPECT_EQ(updt::parse_decimal(c.text, v), c.ok) << c.text;
		if (c.ok) {
			EXPECT_EQ(v, c.value) << c.text;
		}
	}
	int64_t big = 0;
	EXPECT_TRUE(updt::parse_decimal("4294967296", big));
	EXPECT_EQ(big, 4294967296LL);
}

// Every code has one row, with a text, and the two codes that mean one thing in the analysis and
// another later name both.
TEST(UpdaterExitCodes, OneDescribedRowPerCode)
{
	for (size_t i = 0; i < std::size(updt::kExitRows); i++) {
		EXPECT_NE(updt::kExitRows[i].text, nullptr);
		for (size_t j = i + 1; j < std::size(updt::kExitRows); j++)
			EXPECT_NE(updt::kExitRows[i].code, updt::kExitRows[j].code) << updt::kExitRows[i].name;
	}
	EXPECT_STREQ(updt::exit_text(16, 'A'), "not enough space on the system partition or the volumes");
	EXPECT_STREQ(updt::exit_text(16, 'P'), "the boot images could not be installed");
	EXPECT_STREQ(updt::exit_text(20, 'A'), "the installed release is too old to upgrade from");
	EXPECT_EQ(updt::exit_text(4, 'A'), nullptr);
}

} // namespace
} // namespace vexo::test::updater
