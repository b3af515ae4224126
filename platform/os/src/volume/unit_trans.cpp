/*
 * Converts a byte count to a larger unit by a power of two.
 */
#include <string>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexoos/volume.h"

extern "C" double VEXOUnitTrans(unsigned long long bytes, int unit)
{
	return vexo::guard(-1.0, [&] {
		(void)vexo::os::enter("VEXOUnitTrans", {std::to_string(bytes), std::to_string(unit)});
		if (unit < VEXO_UNIT_BYTE || unit > VEXO_UNIT_TB)
			return -1.0;
		// Unit 0 divides by 1 and unit 1 shifts by 20, so 1048576 bytes in unit 1 give 1.0.
		return static_cast<double>(bytes) / static_cast<double>(1ULL << (10 * (unit ? unit + 1 : 0)));
	});
}
