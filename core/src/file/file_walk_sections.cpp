/*
 * Null-checked C entry to the shared walk_sections; the null it passes stands where
 * VLIBCFileWalkSectionsIf passes its fnWant callback.
 */
#include "file_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileWalkSections(const char *szFile, VLIBSZHASH **ppHash, VLIBCFILESECTIONFN fnSection, void *pCtx)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(szFile != nullptr && ppHash != nullptr && *ppHash != nullptr && fnSection != nullptr, -1);
		return vexo::file::walk_sections(szFile, ppHash, nullptr, fnSection, pCtx);
	});
}
