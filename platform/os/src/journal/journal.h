// The library's journal of calls and chosen faults, in "/var/lib/vexoos/" (see
// journal/journal.hpp).
#pragma once

#include "journal/journal.hpp"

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
