/*
 * Tests whether a counted line is the header of one given section, by exact bytes, with only white
 * space allowed after it.
 */
#include <cctype>
#include <cstring>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileMatchSection(const char *szLine, int cbLine, const char *szSection)
{
	return vexo::guard(0, [&] {
		VCHECK_PARAM(szLine != nullptr && szSection != nullptr, -1);
		const std::size_t n = std::strlen(szSection);
		// "net" needs 5 bytes, name and brackets, so the reads that follow stay within cbLine.
		if (cbLine < 0 || static_cast<std::size_t>(cbLine) < n + 2 || szLine[0] != '[' ||
		    std::memcmp(szLine + 1, szSection, n) != 0 || szLine[n + 1] != ']')
			return 0;
		for (int i = static_cast<int>(n) + 2; i < cbLine; i++)
			if (!std::isspace(static_cast<unsigned char>(szLine[i])))
				return 0;
		return 1;
	});
}
