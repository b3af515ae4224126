#include "file_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileSetKeyValue(const char *szFile, const char *szKey, const char *szValue, const char *szFormat)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::file;
		VCHECK_PARAM(szFile != nullptr && szKey != nullptr && szValue != nullptr, -1);
		if (!safe_setting(szKey, szValue))
			return -1;
		const char *fmt = szFormat ? szFormat : VLIBC_FILE_FORMAT_DEFAULT;

		std::string line;
		if (!vexo::append_format(line, fmt, szKey, szValue)) {
			VERR(VLIBC_ERR_WRITE);
			return -1;
		}
		Text text;
		int r = load_or_create(szFile, text, line);
		if (r != 0)
			return r;

		vexo::Rewrite rw;
		if (!start(rw, szFile))
			return -1;
		bool matched = false;
		for (std::string_view l : text.lines()) {
			if (!key_match(l, szKey)) {
				rw.write(l);
				continue;
			}
			if (matched)
				continue; // later lines of the key are dropped
			matched = true;
			// The line keeps its own key text, white space and quotes included. A bare key (no
			// "=") keeps the line without its trailing white space.
			std::string_view body = chomp(l);
			std::size_t eq = body.find('=');
			std::string own(eq != std::string_view::npos ? body.substr(0, eq)
								     : body.substr(0, body.find_last_not_of(" \t\r") + 1));
			rw.print(fmt, own.c_str(), szValue);
		}
		if (!matched) {
			rw.end_line();
			rw.write(line);
		}
		return commit(rw, text.st) ? 1 : -1;
	});
}
