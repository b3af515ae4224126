/*
 * Makes one attempt at formatting: 0 when the text fits, 1 when the buffer was only enlarged and
 * the caller must format again with a fresh va_list, -1 on failure.
 */
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/str.h"

extern "C" int VLIBCStrVPrintf(char **pszNew, int *pcbAlloc, int *pcchOut, const char *format, va_list ap)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(((void *)0) != pszNew, -1);
		VCHECK_ARG(((void *)0) != *pszNew, -1);
		VCHECK_ARG(((void *)0) != pcbAlloc, -1);
		VCHECK_ARG(0 < *pcbAlloc, -1);
		VCHECK_ARG(((void *)0) != format, -1);

		const int n = std::vsnprintf(*pszNew, static_cast<size_t>(*pcbAlloc), format, ap);
		if (n < 0) {
			VERR(VLIBC_ERR_FORMAT);
			// Only a format error frees the buffer; after a memory failure it still belongs to the
			// caller.
			std::free(*pszNew);
			*pszNew = nullptr;
			return -1;
		}
		if (pcchOut != nullptr)
			*pcchOut = n;
		// n leaves out the terminator: 255 characters fit in 256 bytes, 256 make the buffer grow
		// to 257.
		if (n < *pcbAlloc)
			return 0;
		if (n == INT_MAX) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		void *p = std::realloc(*pszNew, static_cast<size_t>(n) + 1);
		if (p == nullptr) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		*pszNew = static_cast<char *>(p);
		*pcbAlloc = n + 1;
		return 1;
	});
}
