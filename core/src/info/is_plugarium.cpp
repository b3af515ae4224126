#include "info_internal.h"
#include "vexocore/info.h"

namespace {

vexo::info::Cached g_plugarium;

} // namespace

extern "C" int VLIBCIsPlugarium(void)
{
	return vexo::info::cached(g_plugarium, [] { return VLIBCSupportGet("plugarium"); });
}
