#include <cstdio>
#include <cstring>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/disk.h"

extern "C" int VEXODiskPartitionNumGet(const char *name, char *diskPart, int size)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(name && diskPart && size > 0, -1);
		std::memset(diskPart, 0, static_cast<size_t>(size));
		// The text before the first digit 1 to 9, cut to the buffer, then the number there. A
		// one-byte buffer holds no text, and a scan field of width 0 would have no limit at all.
		if (size < 2)
			return -1;
		char format[32];
		std::snprintf(format, sizeof format, "%%%d[^1-9]%%d", size - 1);
		int number = 0;
		switch (std::sscanf(name, format, diskPart, &number)) {
		case 2: return number;
		case 1: return 0;
		default: return -1;
		}
	});
}
