/*
 * Reads supportuart2 straight from the defaults file, with g_uart2 as the cache slot.
 */
#include <cstring>

#include "info_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/file.h"
#include "vexocore/info.h"

namespace {

vexo::info::Cached g_uart2;

int read_uart2()
{
	char value[512] = "";
	// The match is exact, so "YES" gives 0, as does a read that returns nothing.
	return VLIBCFileGetKeyValue(vexo::info::kDefaultsFile, "supportuart2", value, sizeof value, 0) > 0 &&
			       std::strcmp(value, "yes") == 0
		       ? 1
		       : 0;
}

} // namespace

extern "C" int VLIBCSupportUart2(void)
{
	return vexo::guard(0, [&] {
		return vexo::info::cached(g_uart2, read_uart2);
	});
}
