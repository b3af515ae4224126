/*
 * Reads the space build file whole into a heap object, which the caller releases with
 * VEXOSpaceBuildFileObjFree.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexocore/diag.h"
#include "vexoos/storage.h"

extern "C" int VEXOSpaceBuildFileGet(VEXO_SPACE_BUILD_FILE **ppObj)
{
	return vexo::guard(-1, [&] {
		// Cleared before anything can fail, so the caller finds null after an error.
		if (ppObj)
			*ppObj = nullptr;
		VEXOOS_ENTER(-1, "VEXOSpaceBuildFileGet");
		VCHECK_PARAM(ppObj, -1);
		struct stat st {};
		if (::lstat(VEXO_SPACE_BUILD_FILE_PATH, &st) != 0 || !S_ISREG(st.st_mode)) {
			VERR(VLIBC_ERR_NO_FILE);
			return -1;
		}
		std::string text;
		if (!vexo::read_file(VEXO_SPACE_BUILD_FILE_PATH, text)) {
			VERR(VLIBC_ERR_READ);
			return -1;
		}
		auto *obj = static_cast<VEXO_SPACE_BUILD_FILE *>(std::calloc(1, sizeof(VEXO_SPACE_BUILD_FILE)));
		char *content = static_cast<char *>(std::malloc(text.size() + 1));
		// Both allocations are checked together; free() accepts null, so whichever one succeeded
		// is released.
		if (!obj || !content) {
			std::free(obj);
			std::free(content);
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		std::memcpy(content, text.c_str(), text.size() + 1);
		obj->szContent = content;
		*ppObj = obj;
		return 0;
	});
}

extern "C" void VEXOSpaceBuildFileObjFree(VEXO_SPACE_BUILD_FILE *pObj)
{
	if (!pObj)
		return;
	// The text goes first, since its pointer is lost with the object.
	std::free(pObj->szContent);
	std::free(pObj);
}
