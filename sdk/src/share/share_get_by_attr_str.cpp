#include <cstring>

#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

namespace {

// The share path holds the path: equal, or a folder above it at a component boundary, and both
// or neither in a share bin.
bool holds(const char *sharePath, const char *path)
{
	const std::size_t n = std::strlen(sharePath);
	if (n == 0 || std::strncmp(sharePath, path, n) != 0 || (path[n] != '\0' && path[n] != '/'))
		return false;
	return (std::strstr(sharePath, "@sharebin") != nullptr) == (std::strstr(path, "@sharebin") != nullptr);
}

} // namespace

extern "C" int VEXOShareGetByAttrStr(const char *attr, int attrType, VEXOSHARE **share)
{
	return vexo::guard(-1, [&] {
		const char *szShareAttr = attr;
		VEXOSHARE **ppShare = share;
		VCHECK_ARG(((void *)0) != szShareAttr, -1);
		VCHECK_ARG(NULL != ppShare, -1);
		if (attrType != 1) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		vexo::share::Reading reading;
		VEXOSHAREDB *db = reading.db();
		if (!db)
			return -1;
		int ret = -1;
		VEXOSHARE *s = nullptr;
		while (VEXOShareDBCursorGet(db, &s) == 0)
			if (holds(s->path, szShareAttr)) {
				ret = 0;
				break;
			}
		if (ret == 0) {
			VEXOShareFree(*ppShare);
			*ppShare = s;
		} else {
			if (VLIBCErrGet() == 0xB500)
				VERR(0x1400);
			VEXOShareFree(s);
		}
		return reading.finish(ret);
	});
}
