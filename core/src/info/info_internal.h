// The settings family's shared internals: the two files, the per-process cache of the
// predicates, and the helper program's answer.
#pragma once

#include <cstddef>

namespace vexo::info {

inline constexpr char kSettingsFile[] = "/etc/vexoinfo.conf";
inline constexpr char kDefaultsFile[] = "/etc.defaults/vexoinfo.conf";

// One cached predicate of this process. The flag is set before the first computation, so a
// failure, or a call made while computing, reads as 0 for the rest of the process.
struct Cached {
	bool done = false;
	int value = 0;
};
int cached(Cached &c, int (*compute)());

// Runs the fixed command line cmd and reads up to max bytes of its output: 1 when they begin
// with "yes", 0 otherwise. A popen that fails answers 0 and is logged in the name of the
// caller's file and line.
int command_says_yes(const char *cmd, std::size_t max, const char *file, int line);

} // namespace vexo::info
