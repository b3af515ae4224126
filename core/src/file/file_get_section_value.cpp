/*
 * Fetches one value from one section by reading the whole section into a temporary hash and
 * looking the key up there.
 */
#include <cstdio>

#include "file_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileGetSectionValue(const char *szFile, const char *szSection, const char *szKey, char *szValue,
					int cbValue)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(NULL != szFile, -1);
		VCHECK_ARG(NULL != szSection, -1);
		VCHECK_ARG(NULL != szKey, -1);
		VCHECK_ARG(NULL != szValue, -1);
		VCHECK_ARG(0 < cbValue, -1);

		vexo::file::OwnedHash hash;
		// A section without pairs fails here too, just like a missing one.
		if (vexo::file::read_section(szFile, szSection, hash) < 0)
			return -1;
		const char *value = VLIBCSzHashGetValue(hash.get(), szKey);
		if (!value) {
			VERR(VLIBC_ERR_NOT_FOUND);
			return -1;
		}
		// A longer value is cut to fit: with cbValue 4, "hello" becomes "hel" and the result is
		// still 0.
		std::snprintf(szValue, static_cast<std::size_t>(cbValue), "%s", value);
		return 0;
	});
}
