// Shell commands: running them, and quoting outside text into them.
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>

#include "shell.h"
#include "vexo/shell.hpp"

int UPDTExecute(const char *szCmd)
{
	const int status = std::system(szCmd);
	if (status == -1 || !WIFEXITED(status))
		return -1;
	return WEXITSTATUS(status);
}


std::string shell_word(const char *sz, UPDTQuote how)
{
	const std::string s = sz ? sz : "";
	// Empty text counts as not plain: unquoted it would vanish from the command line and shift the
	// words after it. One character off the list, as the space in "a b", gets the whole word
	// quoted.
	bool plain = how == UPDTQuote::WhenNeeded && !s.empty();
	for (char c : s)
		plain &= (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
			 std::strchr("@%+=:,./_-", c) != nullptr;
	return plain ? s : vexo::shell_quote(s);
}
