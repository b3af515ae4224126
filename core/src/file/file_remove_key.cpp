#include "file_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileRemoveKey(const char *szFile, const char *szKey)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::file;
		VCHECK_PARAM(szFile != nullptr && szKey != nullptr, -1);
		Text text;
		vexo::Rewrite rw;
		if (!begin_rewrite(szFile, text, rw))
			return -1;
		int removed = 0;
		for (std::string_view l : text.lines) {
			if (key_match(l, szKey))
				removed++;
			else
				rw.write(l);
		}
		if (removed == 0) {
			VERR(VLIBC_ERR_NOT_FOUND);
			return 0; // the temporary goes, the file keeps its inode
		}
		return commit(rw, text.st) ? removed : -1;
	});
}
