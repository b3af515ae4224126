/*
 * Looks a share up by name and judges its stored name and path with VEXOShareIsACLShare.
 */
#include <memory>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/share.h"

extern "C" int VEXOShareIsACLShareByName(const char *szName)
{
	return vexo::guard(-1, [&] {
		if (!szName) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		VEXOSHARE *raw = nullptr;
		// A failed lookup answers 0; -1 is kept for the null name above.
		if (VEXOShareGet(szName, &raw) != 0)
			return 0;
		std::unique_ptr<VEXOSHARE, decltype(&VEXOShareFree)> share(raw, VEXOShareFree);
		return VEXOShareIsACLShare(share->name, share->path);
	});
}
