#include <cstdlib>

#include "sz_hash_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" VLIBSZHASH *VLIBCSzHashAllocator(int nSlot, int cbSize)
{
	return vexo::guard<VLIBSZHASH *>(nullptr, [&]() -> VLIBSZHASH * {
		VCHECK_PARAM(nSlot > 0 && cbSize >= 0, nullptr);

		// Checked in 64 bits: on a 32-bit host the slot table alone can pass the address space.
		const std::size_t cb = vexo::szhash::block_bytes(nSlot, cbSize);
		auto *pHash = cb == 0 ? nullptr : static_cast<VLIBSZHASH *>(std::calloc(1, cb));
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
