/*
 * Maps errno values to library error codes by a plain switch; EPERM and EACCES share a code, and
 * unlisted values give 0x8100.
 */
#include <cerrno>

#include "vexosdk/acl.h"

extern "C" int VEXOACLErrnoMap(int err)
{
	switch (err) {
	case EPERM:
	case EACCES:
		return 0x0300;
	case ENOENT:
		return 0x0600;
	case ENOTDIR:
		return 0xA000;
	case EINVAL:
		return VEXO_ACL_ERR_INVALID;
	case ENOSPC:
		return VEXO_ACL_ERR_NO_SPACE;
	case EROFS:
		return 0x8400;
	case ERANGE:
		return VEXO_ACL_ERR_RANGE;
	case EOPNOTSUPP:
		return VEXO_ACL_ERR_NOT_SUPPORTED;
	default:
		return 0x8100;
	}
}
