/*
 * Removes a section through VLIBCFileModifySection, passing no name, pairs or format.
 */
#include "vexocore/file.h"

extern "C" int VLIBCFileRemoveSection(const char *szFile, const char *szSection)
{
	return VLIBCFileModifySection(szFile, szSection, nullptr, nullptr, VLIBC_FILE_SECTION_REMOVE, nullptr);
}
