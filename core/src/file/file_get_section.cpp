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
		// A header is a line that starts with "[": only the lines holding one are looked at.
		const std::string_view data = text.data();
		for (std::size_t at = data.find('['); at != std::string_view::npos; at = data.find('[', at + 1)) {
			if (at != 0 && data[at - 1] != '\n')
				continue;
			const std::string_view line = line_at(data, at);
			if (is_header_of(line, szSection)) {
				PairSplitter pairs;
				return read_section_pairs(data, at + line.size(), pairs, ppHash);
			}
		}
		VERR(VLIBC_ERR_NOT_FOUND);
		return 0;
	});
}
