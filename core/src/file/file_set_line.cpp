/*
 * Replaces the single line that find_line picks for a pattern, or deletes it when szNewLine is
 * null. A nonzero result from load_or_create ends the call and is returned as it is.
 */
#include <string>

#include "file_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileSetLine(const char *szFile, const char *szPattern, const char *szNewLine, int flags)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::file;
		VCHECK_PARAM(szFile != nullptr && szPattern != nullptr, -1);
		const std::string line = szNewLine ? std::string(szNewLine) + "\n" : std::string();
		Text text;
		int r = load_or_create(szFile, text, line);
		if (r != 0)
			return r;
		long at = find_line(text, szPattern, flags);
		if (at < 0) {
			VERR(VLIBC_ERR_NOT_FOUND);
			return 0;
		}
		vexo::Rewrite rw;
		if (!start(rw, szFile))
			return -1;
		// Compares positions, not text, so other lines that match the pattern stay.
		for (std::size_t i = 0; i < text.lines().size(); i++)
			rw.write(static_cast<long>(i) == at ? std::string_view(line) : text.lines()[i]);
		return commit(rw, text.st) ? 1 : -1;
	});
}
