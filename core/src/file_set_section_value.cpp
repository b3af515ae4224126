/*
 * Sets one key of an existing section by reading the section into a hash, changing the hash and
 * writing everything back.
 */
#include "file_internal.h"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileSetSectionValue(const char *szFile, const char *szSection, const char *szKey, const char *szValue,
					const char *szFormat)
{
	VCHECK_ARG(NULL != szFile, -1);
	VCHECK_ARG(NULL != szSection, -1);
	VCHECK_ARG(NULL != szKey, -1);
	VCHECK_ARG(NULL != szValue, -1);
	VCHECK_ARG(NULL != szFormat, -1);

	vexo::file::OwnedHash hash(VLIBCSzHashAlloc(1024));
	if (!hash)
		return -1;
	int n = VLIBCFileGetSection(szFile, szSection, hash.addr());
	if (n < 0)
		return -1;
	// Stops before any write, with an error that tells this case from a failed read.
	if (n == 0) {
		VERR(VLIBC_ERR_NO_SECTION);
		return -1;
	}
	if (VLIBCSzHashSetValue(hash.addr(), szKey, szValue) < 0)
		return -1;
	// Callers get 0 for success, not the 1 of VLIBCFileSetSection.
	return VLIBCFileSetSection(szFile, szSection, nullptr, hash.get(), szFormat) == 1 ? 0 : -1;
}
