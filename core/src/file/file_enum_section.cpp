/*
 * Appends the names of a settings file's section headers to the caller's list in one pass over its
 * lines, and returns the list's item count.
 */
#include "file_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileEnumSection(const char *szFile, VLIBSZLIST **ppList)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::file;
		VCHECK_PARAM(szFile != nullptr && ppList != nullptr && *ppList != nullptr, -1);
		std::string name;
		const int r = each_line(szFile, [&](std::string_view l) {
			return !listed_section_name(l, name) || VLIBCSzListPush(ppList, name.c_str()) >= 0;
		});
		// Items the list held before the call are counted too.
		return r < 0 ? -1 : (*ppList)->nItem;
	});
}
