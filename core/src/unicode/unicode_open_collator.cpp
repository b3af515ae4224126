/*
 * Opens the process's ICU collator on the first successful call and returns that same pointer
 * afterwards; callers must not close it.
 */
#include "unicode_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/unicode.h"

extern "C" UCollator *VLIBCUnicodeOpenCollator(void)
{
	return vexo::guard<UCollator *>(nullptr, [&]() -> UCollator * {
		using namespace vexo::unicode;
		if (g_pCollator != nullptr)
			return g_pCollator;

		const char *szLocale = nullptr;
		if (VLIBCUnicodeGetLocale(0, &szLocale) < 0) {
			VERR(VLIBC_ERR_OPEN);
			return nullptr;
		}
		UErrorCode st = U_ZERO_ERROR;
		UCollator *pColl = ucol_open(szLocale, &st);
		if (U_FAILURE(st) || pColl == nullptr) {
			VERR(VLIBC_ERR_OPEN);
			return nullptr;
		}
		// Stored only on success, so the call after a failure tries to open again.
		g_pCollator = pColl;
		return g_pCollator;
	});
}
