/*
 * Loads key and value lines into a string hash and returns the number of pairs it then holds,
 * counting those the caller had already put there.
 */
#include <cstring>
#include <string>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexocore/diag.h"
#include "vexocore/str.h"
#include "vexoos/file.h"

extern "C" int VLIBCFileGetKeys(const char *szFile, const char *szSep, VLIBSZHASH **ppHash)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VLIBCFileGetKeys", {vexo::os::arg(szFile), vexo::os::arg(szSep)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(szFile && szSep && *szSep && ppHash, -1);
		std::string text;
		if (!vexo::read_file(szFile, text)) {
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		// A hash is made only when the caller passes none; it stays in *ppHash for the caller even
		// if a later line fails.
		if (!*ppHash && !(*ppHash = VLIBCSzHashAlloc(1024)))
			return -1;
		for (std::string &line : vexo::split_lines(text)) {
			// Only the first character of szSep is used, and the first match splits the line:
			// a=b=c gives a and b=c.
			const std::size_t sep = line.find(szSep[0]);
			if (line.empty() || line[0] == '#' || line[0] == ';' || sep == std::string::npos)
				continue;
			std::string key = line.substr(0, sep), value = line.substr(sep + 1);
			VLIBCStrTrimSpace(key.data(), nullptr);
			VLIBCStrTrimSpace(value.data(), nullptr);
			// Trimming works on the characters in place and leaves the string's size as it was, so
			// emptiness is tested on the first character.
			if (key.c_str()[0] == '\0')
				continue;
			if (VLIBCSzHashSetValue(ppHash, key.c_str(), value.c_str()) < 0)
				return -1;
		}
		return VLIBCSzHashPairCount(*ppHash);
	});
}
