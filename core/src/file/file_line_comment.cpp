/*
 * Turns lines that contain a text into "#" comments, or back again, by giving edit_lines a
 * callback that writes each line and reports whether it changed it. The result is 1 if at least
 * one line changed and 0, with VLIBC_ERR_NOT_FOUND, if none did.
 */
#include <string>

#include "file_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileLineComment(const char *szFile, const char *szText, int bUncomment)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::file;
		VCHECK_PARAM(szFile != nullptr && szText != nullptr, -1);
		const long changed = edit_lines(szFile, [&](std::string_view l, vexo::Rewrite &rw) {
			std::string_view body = chomp(l);
			const std::size_t first = body.find_first_not_of(" \t");
			const bool commented = first != std::string_view::npos && body[first] == '#';
			if (!bUncomment && !commented && body.find(szText) != std::string_view::npos) {
				rw.write("#");
				rw.write(l);
				return true;
			}
			if (bUncomment && commented && body.substr(first + 1).find(szText) != std::string_view::npos) {
				std::string_view rest = l.substr(first + 1);
				// "  # port=1" becomes "port=1": the indentation goes with the mark. The min turns
				// npos into an empty rest.
				rw.write(rest.substr(std::min(rest.find_first_not_of(" \t"), rest.size())));
				return true;
			}
			rw.write(l);
			return false;
		});
		if (changed == 0)
			VERR(VLIBC_ERR_NOT_FOUND);
		return changed > 0 ? 1 : static_cast<int>(changed);
	});
}
