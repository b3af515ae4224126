/*
 * Collects the key/value lines of a whole file into the caller's hash, whatever section they stand
 * in, and returns the hash's pair count.
 */
#include "file_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileGetPair(const char *szFile, VLIBSZHASH **ppHash)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::file;
		VCHECK_PARAM(szFile != nullptr && ppHash != nullptr && *ppHash != nullptr, -1);
		PairSplitter pairs;
		const int r = each_line(szFile, [&](std::string_view l) {
			const char *key, *value;
			const int got = is_comment(l) ? 0 : pairs.split(l, key, value);
			// A line without a pair is passed over; a failed split or store ends the walk.
			return got == 0 || (got > 0 && VLIBCSzHashSetValue(ppHash, key, value) >= 0);
		});
		return r < 0 ? -1 : VLIBCSzHashPairCount(*ppHash);
	});
}
