// The library's journal of calls and chosen faults, in "/var/lib/vexoos/" (see
// call_journal/call_journal.hpp).
#pragma once

#include "call_journal/call_journal.hpp"

namespace vexo::os {

inline std::string arg(const char *text)
{
	return vexo::platform::journal_arg(text);
}

inline int enter(const char *name, std::initializer_list<std::string_view> args)
{
	return vexo::platform::journal_enter("/var/lib/vexoos", name, args);
}

} // namespace vexo::os

// Journals the call of the enclosing function (its arguments as texts) and returns ret from it,
// with the chosen code in the error state, when its fault line says so.
#define VEXOOS_ENTER(ret, name, ...)                                          \
	do {                                                                  \
		if (const int vexoos_code_ = ::vexo::os::enter((name), {__VA_ARGS__})) { \
			VERR(vexoos_code_);                                   \
			return (ret);                                         \
		}                                                             \
	} while (0)
