/*
 * Walks one directory, without descending, and pushes the bare names of the entries that pass the
 * kind and pattern filters onto the caller's list. The names arrive in readdir order, which is not
 * sorted.
 */
#include <dirent.h>
#include <string>
#include <sys/stat.h>

#include "file_internal.h"
#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileEnumDir(const char *szDir, const char *szPattern, VLIBSZLIST **ppList, int flags)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(szDir != nullptr && ppList != nullptr && *ppList != nullptr, -1);
		vexo::UniqueDir dir(::opendir(szDir));
		if (!dir) {
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		int kinds = flags & (VLIBC_FILE_ENUM_DIR | VLIBC_FILE_ENUM_REG);
		// Asking for neither kind means both.
		if (!kinds)
			kinds = VLIBC_FILE_ENUM_DIR | VLIBC_FILE_ENUM_REG;
		while (dirent *e = ::readdir(dir.get())) {
			const std::string name = e->d_name;
			if (name == "." || name == "..")
				continue;
			struct stat st;
			// stat follows links, so a link to a folder counts as a folder, while a dangling link
			// fails here and is skipped.
			if (::stat((std::string(szDir) + "/" + name).c_str(), &st) != 0)
				continue;
			if (!((S_ISDIR(st.st_mode) && (kinds & VLIBC_FILE_ENUM_DIR)) ||
			      (S_ISREG(st.st_mode) && (kinds & VLIBC_FILE_ENUM_REG))))
				continue;
			if (szPattern && !vexo::file::line_match(name, szPattern, flags))
				continue;
			if (VLIBCSzListPush(ppList, name.c_str()) < 0)
				return -1;
		}
		// This is the list's own count, so items it held before the call are included.
		return (*ppList)->nItem;
	});
}
