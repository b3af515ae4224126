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
// with "yes", 0 otherwise, -1 (errno kept) when popen failed.
int command_says_yes(const char *cmd, std::size_t max);

} // namespace vexo::info
