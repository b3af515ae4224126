#include <cstdio>

#include "vexo/guard.hpp"
#include "vexocore/copyright.h"

// Through stdout, not the descriptor, so that it keeps its place before the caller's own
// stdio output.
extern "C" void VLIBCopyright(void)
{
	vexo::guard_void([&] {
		std::fputs("Copyright (c) Cairnbox. All rights reserved.\n", stdout);
	});
}
