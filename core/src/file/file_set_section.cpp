/*
 * Replaces a section's pairs through VLIBCFileModifySection; a null szNewName keeps the present
 * name.
 */
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileSetSection(const char *szFile, const char *szSection, const char *szNewName, VLIBSZHASH *pHash,
				   const char *szFormat)
{
	VCHECK_PARAM(pHash != nullptr, -1);
	return VLIBCFileModifySection(szFile, szSection, szNewName, pHash, VLIBC_FILE_SECTION_SET, szFormat);
}
