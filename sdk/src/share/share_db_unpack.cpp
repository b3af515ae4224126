#include <cstring>

#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOShareDBUnPack(const char *value, VEXOSHARE **share)
{
	return vexo::guard(-1, [&] {
		if (!value || !share) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		// The value carries no length of its own: walk its thirteen texts.
		const char *at = value;
		for (int i = 0; i < 13; i++)
			at += std::strlen(at) + 1;
		return vexo::share::unpack(value, static_cast<std::size_t>(at - value), share);
	});
}
