/*
 * Allocates nItem zeroed entries, each marked valid, for the caller to release with
 * VEXONetStatFree; a zero or negative count or a failed allocation gives null.
 */
#include <cstdlib>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/net.h"

extern "C" NETSTAT *VEXONetStatInit(int nItem)
{
	return vexo::guard(static_cast<NETSTAT *>(nullptr), [&]() -> NETSTAT * {
		VCHECK_ARG(0 != nItem, nullptr);
		if (nItem < 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return nullptr;
		}
		auto *stats = static_cast<NETSTAT *>(std::calloc(static_cast<size_t>(nItem), sizeof(NETSTAT)));
		if (!stats) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return nullptr;
		}
		for (int i = 0; i < nItem; i++)
			stats[i].valid = 1;
		return stats;
	});
}
