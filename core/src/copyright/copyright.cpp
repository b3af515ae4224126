#include <cstdio>

#include "vexocore/copyright.h"

// Through stdout, not the descriptor, so that it keeps its place before the caller's own
// stdio output.
extern "C" void VLIBCopyright(void)
{
	std::fputs("Copyright (c) Cairnbox. All rights reserved.\n", stdout);
}
