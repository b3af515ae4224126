/*
 * Makes an empty unsorted list in one block for header, item pointers and strings. cbSize covers
 * all three, and anything below kMinSize, even a negative size, becomes 512.
 */
#include <algorithm>
#include <cstdlib>

#include "sz_list_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" VLIBSZLIST *VLIBCSzListAlloc(int cbSize)
{
	return vexo::guard<VLIBSZLIST *>(nullptr, [&]() -> VLIBSZLIST * {
		using namespace vexo::szlist;
		const int cbTotal = std::max(cbSize, kMinSize);
		auto *pList = static_cast<VLIBSZLIST *>(std::malloc(static_cast<size_t>(cbTotal)));
		if (pList == nullptr) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return nullptr;
		}
		init(pList, cbTotal, VLIBC_SZLIST_UNSORTED);
		return pList;
	});
}
