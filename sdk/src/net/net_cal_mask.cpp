#include <cstdint>

#include "vexocore/diag.h"
#include "vexosdk/net.h"

extern "C" int VEXONetCalMask(const int parts[4])
{
	if (!parts) {
		VERR(VLIBC_ERR_BAD_IPV4);
		return 0;
	}
	uint32_t mask = 0;
	for (int i = 0; i < 4; i++) {
		if (parts[i] < 0 || parts[i] > 255) {
			VERR(VLIBC_ERR_BAD_IPV4);
			return 0;
		}
		mask = mask << 8 | static_cast<uint32_t>(parts[i]);
	}
	// Contiguous from the top: the zero bits below the ones form 2^k - 1.
	const uint32_t low = ~mask;
	if ((low & (low + 1)) != 0) {
		VERR(VLIBC_ERR_BAD_IPV4);
		return 0;
	}
	return __builtin_popcount(mask);
}
