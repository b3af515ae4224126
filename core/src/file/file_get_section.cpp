#include "file_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileGetSection(const char *szFile, const char *szSection, VLIBSZHASH **ppHash)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::file;
		VCHECK_PARAM(szFile != nullptr && szSection != nullptr && ppHash != nullptr && *ppHash != nullptr, -1);
		Text text;
		if (load(szFile, text) < 0)
			return -1;
		std::size_t i = 0;
		while (i < text.lines.size() && !is_header_of(text.lines[i], szSection))
			i++;
		if (i == text.lines.size()) {
			VERR(VLIBC_ERR_NOT_FOUND);
			return 0;
		}
		PairSplitter pairs;
		return read_section_pairs(text.lines, i, pairs, ppHash);
	});
}
