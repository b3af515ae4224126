#include <cstdlib>

#include "sz_hash_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" VLIBSZHASH *VLIBCSzHashAllocator(int nSlot, int cbSize)
{
	return vexo::guard<VLIBSZHASH *>(nullptr, [&]() -> VLIBSZHASH * {
		VCHECK_PARAM(nSlot > 0 && cbSize >= 0, nullptr);

		// Checked in size_t: on a 32-bit host the slot table alone can pass the address space.
		const size_t cbSlots = static_cast<size_t>(nSlot) * sizeof(VLIBSZHASHSLOT);
		if (cbSlots / sizeof(VLIBSZHASHSLOT) != static_cast<size_t>(nSlot) ||
		    cbSlots > SIZE_MAX - sizeof(VLIBSZHASH) - static_cast<size_t>(cbSize)) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return nullptr;
		}
		auto *pHash = static_cast<VLIBSZHASH *>(std::calloc(1, sizeof(VLIBSZHASH) + cbSlots + static_cast<size_t>(cbSize)));
		if (pHash == nullptr) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return nullptr;
		}
		pHash->cbTotal = cbSize;
		pHash->cbFree = cbSize;
		pHash->nSlot = nSlot;
		pHash->pFree = vexo::szhash::string_area(pHash);
		return pHash;
	});
}
