#include "file_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileAddSection(const char *szFile, const char *szSection, VLIBSZHASH *pHash, const char *szFormat)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::file;
		VCHECK_PARAM(szFile != nullptr && szSection != nullptr && pHash != nullptr, -1);
		std::string section;
		if (!safe_section(szSection) || !safe_pairs(pHash, KeysIn::Section) || !section_text(szSection, pHash, szFormat, false, section))
			return -1;

		// Appended in place: the lines already there are never rewritten.
		return append(szFile, [&](const Text &text, std::string &out) {
			for (std::string_view l : text.lines())
				if (is_header_of(l, szSection))
					return 0;
			// A new section starts on a line of its own; an empty file gets a newline first too.
			out = text.data().empty() || text.unterminated() ? "\n" + section : section;
			return 1;
		});
	});
}
