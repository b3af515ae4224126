/*
 * Null-checked C entry to walk_sections with the caller's fnWant callback, which is required here.
 * pCtx may be null and is passed on unchecked.
 */
#include "file_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileWalkSectionsIf(const char *szFile, VLIBSZHASH **ppHash, int (*fnWant)(const char *, void *),
				       VLIBCFILESECTIONFN fnSection, void *pCtx)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(szFile != nullptr && ppHash != nullptr && *ppHash != nullptr && fnWant != nullptr &&
				     fnSection != nullptr,
			     -1);
		return vexo::file::walk_sections(szFile, ppHash, fnWant, fnSection, pCtx);
	});
}
