/*
 * Takes the text between the first '[' and the last ']' of a line as a section name, so "[a]b]"
 * gives "a]b". A missing bracket is tolerated on either side.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOShareParseSectionName(const char *line, char *name, int size)
{
	return vexo::guard(-1, [&] {
		if (!line || !name || size <= 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		const char *open = std::strchr(line, '[');
		std::string text(open ? open + 1 : line);
		const std::size_t close = text.rfind(']');
		if (close != std::string::npos)
			text.resize(close);
		// A name longer than the buffer is cut and still returns 0.
		std::snprintf(name, static_cast<size_t>(size), "%s", text.c_str());
		return 0;
	});
}
