/*
 * Tells whether a line is a bracketed header such as "[name]", allowing white space after the
 * closing bracket but none before the opening one.
 */
#include <cctype>

#include "vexo/guard.hpp"
#include "vexocore/file.h"

extern "C" int VLIBCFileIsSectionLine(const char *szLine, int cbLine)
{
	return vexo::guard(0, [&] {
		if (szLine == nullptr || cbLine < 1 || szLine[0] != '[')
			return 0;
		int last = cbLine - 1;
		while (last > 0 && std::isspace(static_cast<unsigned char>(szLine[last])))
			last--;
		return last > 0 && szLine[last] == ']' ? 1 : 0;
	});
}
