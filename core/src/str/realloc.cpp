/*
 * Resizes a heap block, freeing the old one when that fails, so p must not be used after the call.
 */
#include <cstdlib>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/str.h"

extern "C" void *VLIBCRealloc(void *p, size_t cb)
{
	return vexo::guard<void *>(nullptr, [&]() -> void * {
		// A size of 0 frees the block; this NULL sets no error.
		if (cb == 0) {
			std::free(p);
			return nullptr;
		}
		void *q = std::realloc(p, cb);
		if (q == nullptr) {
			std::free(p);
			VERR(VLIBC_ERR_NO_MEMORY);
		}
		return q;
	});
}
