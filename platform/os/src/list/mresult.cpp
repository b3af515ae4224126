// The collector of an account update's results: one family, its functions in one source.
#include <cstdlib>
#include <string>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexoos/list.h"

extern "C" VLIBCMRESULT *VLIBCMResultAlloc(void)
{
	return vexo::guard<VLIBCMRESULT *>(nullptr, [&]() -> VLIBCMRESULT * {
		if (const int code = vexo::os::enter("VLIBCMResultAlloc", {})) {
			VERR(code);
			return nullptr;
		}
		auto *r = static_cast<VLIBCMRESULT *>(std::calloc(1, sizeof(VLIBCMRESULT)));
		// If the struct itself could not be allocated, the hash is not attempted and the free
		// below gets null, which does nothing. If only the hash failed, the struct is released.
		if (!r || !(r->pResults = VLIBCSzHashAlloc(512))) {
			std::free(r);
			VERR(VLIBC_ERR_NO_MEMORY);
			return nullptr;
		}
		return r;
	});
}

extern "C" int VLIBCMResultSet(VLIBCMRESULT *pResult, const char *szName, int code)
{
	return vexo::guard(-1, [&] {
		if (const int fault = vexo::os::enter("VLIBCMResultSet", {vexo::os::arg(szName), std::to_string(code)})) {
			VERR(fault);
			return -1;
		}
		VCHECK_PARAM(pResult && pResult->pResults && szName, -1);
		// Codes are kept as decimal text, so -5 is stored as "-5" and turned back into a number by
		// VLIBCMResultGet. The hash goes in by address because the core may replace it as it
		// grows.
		return VLIBCSzHashSetValue(&pResult->pResults, szName, std::to_string(code).c_str()) < 0 ? -1 : 0;
	});
}

// Three outcomes: 1 with *pCode filled, 0 when the name has no result, -1 on a fault. *pCode is
// written only in the first case, so a caller must test for 1 before reading it.
extern "C" int VLIBCMResultGet(const VLIBCMRESULT *pResult, const char *szName, int *pCode)
{
	return vexo::guard(-1, [&] {
		if (const int fault = vexo::os::enter("VLIBCMResultGet", {vexo::os::arg(szName)})) {
			VERR(fault);
			return -1;
		}
		VCHECK_PARAM(pResult && szName && pCode, -1);
		const char *v = VLIBCSzHashGetValue(pResult->pResults, szName);
		if (!v)
			return 0;
		*pCode = std::atoi(v);
		return 1;
	});
}

extern "C" void VLIBCMResultFree(VLIBCMRESULT *pResult)
{
	vexo::guard_void([&] { (void)vexo::os::enter("VLIBCMResultFree", {}); });
	if (!pResult)
		return;
	// The hash goes first, as its pointer lives inside the struct freed next.
	VLIBCSzHashFree(pResult->pResults);
	std::free(pResult);
}
