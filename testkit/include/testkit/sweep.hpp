// Exhaustive sweeps (a fault at every step of an upgrade, a failure at every allocation of a
// call) run whole only when asked for: scripts/test.sh --full sets VEXO_TEST_FULL=1, which the
// sandbox passes on. Otherwise each sweep takes a fixed, deterministic sample and says so.
#pragma once

#include <cstdlib>
#include <cstring>

namespace testkit {

inline bool full_sweeps()
{
	const char *v = std::getenv("VEXO_TEST_FULL");
	return v && std::strcmp(v, "1") == 0;
}

} // namespace testkit
