/*
 * Replaces up to nMax lines equal to szOld. A first pass counts the matches, so a file without any
 * is never rewritten.
 */
#include <string>

#include "file_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileReplaceLine(const char *szFile, const char *szOld, const char *szNew, int nMax)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::file;
		VCHECK_PARAM(szFile != nullptr && szOld != nullptr && nMax >= 0, -1);
		Text text;
		if (load(szFile, text) < 0)
			return -1;
		int matching = 0;
		for (std::string_view l : text.lines())
			matching += chomp(l) == szOld;
		if (matching == 0) {
			VERR(VLIBC_ERR_NOT_FOUND);
			return 0;
		}
		if (nMax == 0)
			return matching; // only counted

		// A null szNew leaves this empty, which deletes the matched lines instead.
		const std::string line = szNew ? std::string(szNew) + "\n" : std::string();
		vexo::Rewrite rw;
		if (!start(rw, szFile))
			return -1;
		int replaced = 0;
		for (std::string_view l : text.lines()) {
			// With nMax 2 and three matching lines, the third is copied unchanged.
			const bool hit = replaced < nMax && chomp(l) == szOld;
			replaced += hit;
			rw.write(hit ? std::string_view(line) : l);
		}
		return commit(rw, text.st) ? replaced : -1;
	});
}
