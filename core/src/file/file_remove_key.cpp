/*
 * Drops the lines whose key matches and returns edit_lines' count of them, with
 * VLIBC_ERR_NOT_FOUND set when it is 0.
 */
#include "file_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileRemoveKey(const char *szFile, const char *szKey)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::file;
		VCHECK_PARAM(szFile != nullptr && szKey != nullptr, -1);
		const long removed = edit_lines(szFile, [&](std::string_view l, vexo::Rewrite &rw) {
			// Returning without a write is what removes the line.
			if (key_match(l, szKey))
				return true;
			rw.write(l);
			return false;
		});
		if (removed == 0)
			VERR(VLIBC_ERR_NOT_FOUND);
		return static_cast<int>(removed);
	});
}
