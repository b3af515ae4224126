// The stand-ins' record of their calls, one folder per stand-in library (such as
// "/var/lib/vexoos/"). Every call appends one line to "<folder>/journal": the function's name
// and its arguments, separated by tabs (a tab, newline or backslash inside an argument is
// written as \t, \n or \\; a NULL text as "(null)"). "<folder>/faults" chooses calls that fail:
// a line "<name> <n> <code>" fails the n-th call of the function (counted over the journal, so
// over every process of the appliance) with the code (decimal or 0x hex). Without the folder
// nothing is written and nothing fails.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vexo::platform {

// A text argument as the journal shows it.
std::string journal_arg(const char *text);

// Journals the call in folder; the code its fault line chooses, or 0 when it must run.
int journal_enter(const char *folder, const char *name, std::initializer_list<std::string_view> args);

} // namespace vexo::platform
