/*
 * Seeds rand once per process; seeding again within the same second would repeat the sequence.
 */
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include "vexoscheduler/date.h"

extern "C" void VEXOSchedRandomSeed(void)
{
	static bool seeded = false;
	if (seeded)
		return;
	seeded = true;
	std::srand(static_cast<unsigned>(std::time(nullptr) + ::getpid()));
}
