/*
 * Builds the path of the file that holds one attribute of an object. For "/a/b" and attribute "x"
 * the store form gives "/a/@eaDir/b/x" for the directory kind and "/a/@eaDir/b@x" for the file
 * kind. The AppleDouble form goes to VEXOEAADPathGet, where kind and attribute name play no part.
 */
#include <cerrno>
#include <cstring>
#include <string>

#include "ea/ea_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexosdk/ea.h"

extern "C" int VEXOEAPathGet(int kind, const char *objectPath, const char *attrName, char *out, int size, int form)
{
	return vexo::guard(-1, [&] {
		if (!objectPath || !attrName || (form != VEXO_EA_FORM_STORE && form != VEXO_EA_FORM_APPLEDOUBLE)) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		if (form == VEXO_EA_FORM_APPLEDOUBLE)
			return VEXOEAADPathGet(objectPath, out, size);
		if (!out || size < 1 || (kind != VEXO_EA_KIND_DIR && kind != VEXO_EA_KIND_FILE)) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		// The room the path needs, by the object path and the attribute name.
		const std::size_t need = std::strlen(objectPath) + std::strlen(attrName) + 8 + (kind == VEXO_EA_KIND_FILE);
		// Measured before a trailing "/" is dropped or the name shortened; put measures the
		// finished path again.
		if (need > static_cast<std::size_t>(size) || need > vexo::ea::kPathMax + 1) {
			VERR(VEXO_EA_ERR_NAME_TOO_LONG);
			errno = ENAMETOOLONG;
			return -1;
		}
		vexo::ea::Split s = vexo::ea::split(objectPath);
		std::string path;
		if (kind == VEXO_EA_KIND_FILE) {
			s.name = vexo::ea::shorten(s.name);
			path = vexo::ea::dir_part(s, kind) + "/" + s.name + "@" + attrName;
		} else {
			path = vexo::ea::dir_part(s, kind) + "/" + attrName;
		}
		return vexo::ea::put(path, out, size) ? 0 : -1;
	});
}
