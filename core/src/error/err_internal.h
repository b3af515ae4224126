// The error state's storage, shared by the error-state functions.
#pragma once

namespace vexo::err {

struct State {
	int code = 0;
	const char *file = nullptr;
	int line = 0;
};

// One per process, not per thread; a forked child inherits a copy.
extern State g_state;

} // namespace vexo::err
