/*
 * Builds the AppleDouble path of an object by putting "._" before its last component: "/a/b" gives
 * "/a/._b" and a bare "b" gives "._b".
 */
#include <cerrno>

#include "ea/ea_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexosdk/ea.h"

namespace {

constexpr std::size_t kNameLimit = 254; // "._" and the name must stay a file name

} // namespace

extern "C" int VEXOEAADPathGet(const char *objectPath, char *out, int size)
{
	return vexo::guard(-1, [&] {
		if (!objectPath || !out || size < 1) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		const vexo::ea::Split s = vexo::ea::split(objectPath);
		// The longest name let through has 253 bytes, which makes 255 with the prefix.
		if (s.name.size() >= kNameLimit) {
			VERR(VEXO_EA_ERR_NAME_TOO_LONG);
			errno = ENAMETOOLONG;
			return -1;
		}
		const std::string path = s.slash ? s.parent + "/._" + s.name : "._" + s.name;
		return vexo::ea::put(path, out, size) ? 0 : -1;
	});
}
