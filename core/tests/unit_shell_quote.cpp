// A quoted word reaches the program as the very text it was made from, whatever it holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "vexo/shell.hpp"

namespace {

std::string echo_through_shell(const std::string &word)
{
	const std::string cmd = "printf '%s' " + vexo::shell_quote(word);
	std::FILE *p = ::popen(cmd.c_str(), "r");
	if (!p)
		return "<popen failed>";
	std::string out;
	char buf[256];
	for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
		out.append(buf, n);
	::pclose(p);
	return out;
}

TEST(ShellQuote, TheShellSeesOneWordWithTheTextUnchanged)
{
	for (const std::string word : {"", "plain", "RedBoot Config", "it's", "''", "a'b'c", "$(false)", "`id`",
				       "x; echo injected", "\"$HOME\"", "back\\slash", "new\nline", "*", "-n"}) {
		SCOPED_TRACE(word);
		EXPECT_EQ(echo_through_shell(word), word);
	}
}

} // namespace
