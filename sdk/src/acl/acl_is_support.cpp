/*
 * Asks the kernel whether a kind of access control list works on a path or descriptor; a failed
 * call also answers 0.
 */
#include "acl/acl_internal.h"
#include "vexo/vendor_syscall.hpp"
#include "vexocore/error.h"

extern "C" int VEXOACLIsSupport(const char *path, int fd, int kind)
{
	VLIBCErrSet(0);
	if ((kind != VEXO_ACL_KIND_INHERIT && kind != VEXO_ACL_KIND_SELF) || (!path && fd < 0)) {
		VLIBCErrSet(VLIBC_ERR_BAD_PARAM);
		return 0;
	}
	return vexo::vendor_syscall(vexo::kSysAclSupport, reinterpret_cast<long>(path), fd, kind) > 0 ? 1 : 0;
}
