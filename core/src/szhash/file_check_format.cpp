#include <cstring>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/szhash.h"

namespace {

// True when the only conversions are exactly two plain "%s" ("%%" aside): the writers pass
// key and value, and anything else would read arguments that are not there.
bool two_strings_only(const char *fmt)
{
	int n = 0;
	for (const char *p = fmt; (p = std::strchr(p, '%')) != nullptr; p += 2) {
		if (p[1] == 's')
			n++;
		else if (p[1] != '%')
			return false;
	}
	return n == 2;
}

} // namespace

extern "C" int VLIBCFileCheckFormat(const char *szFormat)
{
	return vexo::guard(-1, [&] {
		if (szFormat == nullptr)
			return 0;
		const char *p = std::strstr(szFormat, "%s");
		if (p != nullptr)
			p = std::strchr(p + 2, '=');
		if (p != nullptr)
			p = std::strstr(p + 1, "%s");
		if (p != nullptr)
			p = std::strchr(p + 2, '\n');
		if (p == nullptr || !two_strings_only(szFormat)) {
			VERR(VLIBC_ERR_MALFORMED);
			return -1;
		}
		return 0;
	});
}
