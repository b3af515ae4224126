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
		// Comment lines inside the section are read as keys too ("#key" or ";key").
		PairSplitter pairs;
		for (i++; i < text.lines.size() && text.lines[i][0] != '['; i++) {
			const char *key, *value;
			const int r = pairs.split(text.lines[i], key, value);
			if (r < 0 || (r > 0 && VLIBCSzHashSetValue(ppHash, key, value) < 0))
				return -1;
		}
		return VLIBCSzHashPairCount(*ppHash);
	});
}
