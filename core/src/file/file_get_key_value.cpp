/*
 * Looks up one key in a settings file by scanning its lines, and hands back the value with the
 * buffer size it needs. The first matching line decides, or with VLIBC_FILE_LAST the last one that
 * has a value.
 */
#include <cstring>

#include "file_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileGetKeyValue(const char *szFile, const char *szKey, char *szValue, int cbValue, int flags)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::file;
		VCHECK_PARAM(szFile != nullptr && szKey != nullptr && flags >= 0 && cbValue >= 0 &&
				     (szValue != nullptr || cbValue == 0),
			     -1);
		Text text;
		if (load(szFile, text) < 0)
			return -1;

		// A matching line with nothing after its "=" (or no "=") matches without a value: it
		// changes nothing, but without VLIBC_FILE_LAST it still ends the scan.
		bool found = false;
		std::string value;
		for (std::string_view line : text.lines()) {
			if (!key_match(line, szKey))
				continue;
			std::string_view body = chomp(line);
			std::size_t eq = body.find('=');
			// For "key=" eq is 3 and the size 4, so 4 < 4 fails and nothing is taken.
			if (eq != std::string_view::npos && eq + 1 < body.size()) {
				value = trim(body.substr(eq + 1));
				found = true;
			}
			if (!(flags & VLIBC_FILE_LAST))
				break;
		}
		if (!found) {
			VERR(VLIBC_ERR_NOT_FOUND);
			return 0;
		}
		// The terminator is counted, so a found value gives at least 1 and 0 can only mean not
		// found.
		const int need = static_cast<int>(value.size()) + 1;
		// A null szValue just asks for the size.
		if (szValue != nullptr) {
			if (cbValue < need) {
				VERR(VLIBC_ERR_BUF_TOO_SMALL);
				return -1;
			}
			std::memcpy(szValue, value.c_str(), static_cast<std::size_t>(need));
		}
		return need;
	});
}
