// Quoting outside text for shell command lines (the shared helper).
#include <gtest/gtest.h>

#include <string>

#include "vexo/run.hpp"
#include "vexo/shell.hpp"

namespace vexo::test::core {

namespace {

// The quoted word, read back by a real shell, is the text itself: no command ran, nothing
// expanded or split.
TEST(ShellQuote, TheShellReadsBackExactlyTheText)
{
	const std::string texts[] = {"",
				     "/volume1/upd@te",
				     "two  spaces\tand tab",
				     "it's",
				     "''",
				     "$(touch pwned)`touch pwned`$HOME",
				     "a;b|c&d>e<f",
				     "*?[x]~",
				     "line\nbreak\\",
				     "\\'\"\\\""};
	for (const std::string &t : texts) {
		SCOPED_TRACE(t);
		const std::string script = "printf %s " + vexo::shell_quote(t);
		const char *const argv[] = {"sh", "-c", script.c_str(), nullptr};
		std::string out;
		EXPECT_EQ(vexo::run_capture("/bin/sh", argv, out, 4096), 0);
		EXPECT_EQ(out, t);
	}
	EXPECT_EQ(vexo::shell_quote("it's"), "'it'\\''s'");
}

} // namespace

} // namespace vexo::test::core
