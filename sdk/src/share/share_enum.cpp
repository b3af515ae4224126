#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

namespace {

int keep_matched(const VEXOSHARE *share, void *mask)
{
	// Ours, not the caller's: a failure for want of memory ends the enumeration.
	return vexo::across([&] { return VEXOShareDBEnumTypeMatched(share, *static_cast<unsigned *>(mask)); }) == 0 ? 0 : 1;
}

} // namespace

extern "C" int VEXOShareEnum(VLIBSZLIST **names, unsigned typeMask)
{
	return vexo::guard(-1, [&] {
		if (!names || !*names || typeMask < 1 || typeMask > 783) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		return VEXOShareEnumByCallback(names, keep_matched, &typeMask);
	});
}
