#include "file_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileGetPair(const char *szFile, VLIBSZHASH **ppHash)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::file;
		VCHECK_PARAM(szFile != nullptr && ppHash != nullptr && *ppHash != nullptr, -1);
		Text text;
		if (load(szFile, text) < 0)
			return -1;
		PairSplitter pairs;
		for (std::string_view l : text.lines) {
			const char *key, *value;
			const int r = is_comment(l) ? 0 : pairs.split(l, key, value);
			if (r < 0 || (r > 0 && VLIBCSzHashSetValue(ppHash, key, value) < 0))
				return -1;
		}
		return VLIBCSzHashPairCount(*ppHash);
	});
}
