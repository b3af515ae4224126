#include <cstdint>

#include "vexocore/diag.h"
#include "vexoscheduler/date.h"

extern "C" int VEXOSchedDateCompare(const VEXO_SCHED_DATE *a, const VEXO_SCHED_DATE *b)
{
	VCHECK_ARG(NULL != a, -1);
	VCHECK_ARG(NULL != b, -1);
	// Compared as unsigned numbers, year first; the time of day does not count.
	const int32_t VEXO_SCHED_DATE::*fields[] = {&VEXO_SCHED_DATE::year, &VEXO_SCHED_DATE::month, &VEXO_SCHED_DATE::day};
	for (auto f : fields) {
		const auto x = static_cast<uint32_t>(a->*f), y = static_cast<uint32_t>(b->*f);
		if (x != y)
			return x < y ? -1 : 1;
	}
	return 0;
}
