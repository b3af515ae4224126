/*
 * Adds a line before or after the one that matches szPattern or, without a pattern, at the start
 * or end of the file. Adding at the end without a pattern appends in place; the other cases copy
 * the loaded lines through a Rewrite with the new one slipped in.
 */
#include <string>

#include "file_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileAddLine(const char *szFile, const char *szPattern, const char *szText, int flags)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::file;
		VCHECK_PARAM(szFile != nullptr && szText != nullptr, -1);
		const std::string line = std::string(szText) + "\n";
		const bool after = flags & VLIBC_FILE_ADD_AFTER;
		if (!szPattern && after)
			return append(szFile, [&](const Text &text, std::string &out) {
				// An unterminated last line is ended first, or the new text would join it: "a"
				// plus "b" must not become "ab".
				out = text.unterminated() ? "\n" + line : line;
				return 1;
			});

		Text text;
		int r = load_or_create(szFile, text, line);
		// A nonzero result is final and goes to the caller as it is; only 0 leads on to the
		// rewrite.
		if (r != 0)
			return r;
		long at = 0;
		if (szPattern) {
			at = find_line(text, szPattern, flags);
			if (at < 0) {
				VERR(VLIBC_ERR_NOT_FOUND);
				return 0;
			}
			// The flag adds 0 or 1: for a match at index 2 the new line goes in at 2, or at 3 when
			// it comes after.
			at += after;
		}
		vexo::Rewrite rw;
		if (!start(rw, szFile))
			return -1;
		for (std::size_t i = 0; i < text.lines().size(); i++) {
			if (static_cast<long>(i) == at)
				rw.write(line);
			rw.write(text.lines()[i]);
		}
		// Past the last line, which may lack its newline.
		if (at == static_cast<long>(text.lines().size())) {
			rw.end_line();
			rw.write(line);
		}
		return commit(rw, text.st) ? 1 : -1;
	});
}
