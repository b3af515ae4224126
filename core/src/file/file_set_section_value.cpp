/*
 * Sets one key of a section by reading its pairs into a hash, changing the hash and writing the
 * section back.
 */
#include "file_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileSetSectionValue(const char *szFile, const char *szSection, const char *szKey, const char *szValue,
					const char *szFormat)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(NULL != szFile, -1);
		VCHECK_ARG(NULL != szSection, -1);
		VCHECK_ARG(NULL != szKey, -1);
		VCHECK_ARG(NULL != szValue, -1);
		VCHECK_ARG(NULL != szFormat, -1);

		// Checked here too: the section's rewrite would leave a "#" or ";" key out.
		if (!vexo::file::safe_setting(szKey, szValue, vexo::file::KeysIn::Section))
			return -1;
		// The rewrite drops the section's old key lines, so the hash must hold the other pairs
		// too.
		vexo::file::OwnedHash hash;
		if (vexo::file::read_section(szFile, szSection, hash) < 0 ||
		    VLIBCSzHashSetValue(hash.addr(), szKey, szValue) < 0)
			return -1;
		// A result of 0, section not found, becomes -1 here.
		return VLIBCFileSetSection(szFile, szSection, nullptr, hash.get(), szFormat) == 1 ? 0 : -1;
	});
}
