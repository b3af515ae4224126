#include <cctype>
#include <cstring>

#include "vexocore/diag.h"
#include "vexosdk/net.h"

// The longest dotted text that is split.
constexpr size_t kDottedMax = 31;

extern "C" int VEXONetSepIP(const char *sz, int parts[4])
{
	if (!sz || !parts || std::strlen(sz) > kDottedMax) {
		VERR(VLIBC_ERR_BAD_IPV4);
		return 0;
	}
	int n = 0;
	const char *p = sz;
	while (n < 4) {
		if (!std::isdigit(static_cast<unsigned char>(*p)))
			break;
		long v = 0;
		while (std::isdigit(static_cast<unsigned char>(*p)) && v <= 999)
			v = v * 10 + (*p++ - '0');
		if (std::isdigit(static_cast<unsigned char>(*p)))
			break; // more digits than any part may have
		parts[n++] = static_cast<int>(v);
		if (*p != '.')
			break;
		if (n < 4)
			p++;
	}
	if (n == 4 && *p != '\0')
		n = 3; // text after the fourth part: not an address
	if (n != 4)
		VERR(VLIBC_ERR_BAD_IPV4);
	return n;
}
