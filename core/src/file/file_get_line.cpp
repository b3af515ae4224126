/*
 * Copies the first line that matches a pattern, or the last with VLIBC_FILE_LAST, without its
 * newline, and returns the size it needs including the terminator.
 */
#include <cstring>

#include "file_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileGetLine(const char *szFile, const char *szPattern, char *buf, int cb, int flags)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::file;
		VCHECK_PARAM(szFile != nullptr && szPattern != nullptr && cb >= 0 && (buf != nullptr || cb == 0), -1);
		// Clearing the whole buffer also supplies the terminator, since the copy below moves only
		// the line's own bytes.
		if (buf)
			std::memset(buf, 0, static_cast<std::size_t>(cb));
		Text text;
		if (load(szFile, text) < 0)
			return -1;
		long i = find_line(text, szPattern, flags);
		if (i < 0) {
			VERR(VLIBC_ERR_NOT_FOUND);
			return 0;
		}
		std::string_view line = chomp(text.lines()[static_cast<std::size_t>(i)]);
		// An empty line gives 1, which keeps it apart from 0 for no match.
		const int need = static_cast<int>(line.size()) + 1;
		if (buf) {
			if (cb < need) {
				VERR(VLIBC_ERR_BUF_TOO_SMALL);
				return -1;
			}
			std::memcpy(buf, line.data(), line.size());
		}
		return need;
	});
}
