/*
 * Reads the pairs of one section into the caller's hash through read_first_section, and records an
 * error when the section is absent.
 */
#include "file_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileGetSection(const char *szFile, const char *szSection, VLIBSZHASH **ppHash)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(szFile != nullptr && szSection != nullptr && ppHash != nullptr && *ppHash != nullptr, -1);
		bool found = false;
		const int n = vexo::file::read_first_section(szFile, szSection, ppHash, &found);
		// A section that exists but is empty also gives 0, with no error recorded.
		if (n == 0 && !found)
			VERR(VLIBC_ERR_NOT_FOUND);
		return n;
	});
}
