/*
 * Sets an extended attribute through setxattr, except for the resource fork, which write_fork
 * writes as a file. The flags have the same meaning on both ways.
 */
#include <cerrno>
#include <cstring>
#include <sys/xattr.h>

#include "ea/ea_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexosdk/acl.h"
#include "vexosdk/ea.h"

extern "C" int VEXOEAXattrSet(const char *path, const char *name, const void *value, int size, int flags)
{
	return vexo::guard(-1, [&] {
		const char *szPath = path, *szName = name;
		const void *szValue = value;
		const int cbValue = size;
		VCHECK_ARG(((void *)0) != szPath, -1);
		VCHECK_ARG(((void *)0) != szName, -1);
		VCHECK_ARG(((void *)0) != szValue, -1);
		// Must come before the cast to size_t, which would turn a negative size into a huge
		// length.
		VCHECK_ARG(0 <= cbValue, -1);
		if (std::strcmp(szName, VEXO_EA_RESOURCE_FORK) == 0)
			return vexo::ea::write_fork(szPath, szValue, cbValue, flags);
		if (::setxattr(szPath, szName, szValue, static_cast<size_t>(cbValue), flags) != 0) {
			VERR(VEXOACLErrnoMap(errno));
			return -1;
		}
		return 0;
	});
}
