/*
 * Makes sure that a caller's heap buffer holds at least cbNeed bytes, keeping the pointer and the
 * recorded size in step. A buffer that is large enough is left alone and never shrunk.
 */
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/types.h>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/str.h"

extern "C" int VLIBCCheckAndRealloc(void **ppData, int *pcbAlloc, size_t cbNeed)
{
	return vexo::guard(-1, [&] {
		// The size is kept in an int.
		VCHECK_PARAM(ppData != nullptr && pcbAlloc != nullptr && cbNeed != 0 && cbNeed <= INT_MAX, -1);

		if (*ppData == nullptr) {
			void *p = std::calloc(1, cbNeed);
			if (p == nullptr) {
				VLOG_ERR("NULL == *ppData, NULL == malloc(%zd). errno=%d/%m", static_cast<ssize_t>(cbNeed), errno);
				VERR(VLIBC_ERR_NO_MEMORY);
				return -1;
			}
			*ppData = p;
			*pcbAlloc = static_cast<int>(cbNeed);
			return 0;
		}
		VCHECK_PARAM(*pcbAlloc > 0, -1);
		if (static_cast<size_t>(*pcbAlloc) >= cbNeed)
			return 0;

		// Growth is to the exact size, and the added bytes are not zeroed, unlike those of a first
		// allocation.
		void *p = std::realloc(*ppData, cbNeed);
		if (p == nullptr) {
			VLOG_ERR("NULL != *ppData, cbNeed=[%zd] > *pcbAlloc=[%zd]. errno=%d/%m", static_cast<ssize_t>(cbNeed),
				 static_cast<ssize_t>(*pcbAlloc), errno);
			// A failed realloc leaves the old block allocated. It is freed and both fields are
			// cleared, so the contents are lost but no stale pointer remains.
			std::free(*ppData);
			*ppData = nullptr;
			*pcbAlloc = 0;
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		*ppData = p;
		*pcbAlloc = static_cast<int>(cbNeed);
		return 0;
	});
}
