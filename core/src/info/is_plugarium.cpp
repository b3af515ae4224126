/*
 * Asks VLIBCSupportGet whether "plugarium" is "yes" and passes the answer through a Cached slot.
 */
#include "info_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/info.h"

namespace {

vexo::info::Cached g_plugarium;

} // namespace

extern "C" int VLIBCIsPlugarium(void)
{
	return vexo::guard(0, [&] {
		return vexo::info::cached(g_plugarium, [] { return VLIBCSupportGet("plugarium"); });
	});
}
