// The shell commands the updater runs. Every piece of a command line that comes from a file, a
// folder or a device name goes in through shell_word.
#pragma once

#include <string>

// Runs szCmd through the system shell and waits: its exit status, or -1 when the shell could
// not be run or the command did not exit normally.
int UPDTExecute(const char *szCmd);

enum class UPDTQuote {
	WhenNeeded, // the text itself when it holds only characters without meaning to the shell
	Always,     // always in single quotes
};
// A word for a shell command line that stands for sz and nothing else.
std::string shell_word(const char *sz, UPDTQuote how = UPDTQuote::WhenNeeded);
inline std::string shell_word(const std::string &s, UPDTQuote how = UPDTQuote::WhenNeeded)
{
	return shell_word(s.c_str(), how);
}
