/*
 * Reads a file's pairs into the caller's hash, passing over comments and lines that split_pair
 * rejects.
 */
#include "file_internal.h"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileGetPair(const char *szFile, VLIBSZHASH **ppHash)
{
	using namespace vexo::file;
	VCHECK_PARAM(szFile != nullptr && ppHash != nullptr && *ppHash != nullptr, -1);
	Text text;
	if (load(szFile, text) < 0)
		return -1;
	std::string key, value;
	for (std::string_view l : text.lines) {
		if (is_comment(l) || !split_pair(l, key, value))
			continue;
		if (VLIBCSzHashSetValue(ppHash, key.c_str(), value.c_str()) < 0)
			return -1;
	}
	// Counts the whole hash, including pairs it held before the call.
	return VLIBCSzHashPairCount(*ppHash);
}
