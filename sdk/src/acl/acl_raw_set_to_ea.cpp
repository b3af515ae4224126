/*
 * Writes a ready-made attribute value as the object's own access control list, by path when there
 * is one, else by descriptor. The bytes are stored as given, so the caller must pass a complete
 * stored form.
 */
#include <cerrno>
#include <string>
#include <sys/xattr.h>
#include <syslog.h>

#include "acl/acl_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"

extern "C" int VEXOACLRawSetToEA(const char *path, int fd, const void *value, int length)
{
	return vexo::guard(-1, [&] {
		if ((!path && fd < 0) || !value || length <= 0) {
			VLIBCErrSet(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		const auto n = static_cast<size_t>(length);
		// Flags of 0 create the attribute or replace an existing one.
		const int rc = path ? ::setxattr(path, vexo::acl::kSelfName, value, n, 0)
				    : ::fsetxattr(fd, vexo::acl::kSelfName, value, n, 0);
		if (rc == 0)
			return 0;
		const int err = errno;
		if (vexo::acl::fail_errno(err) == VLIBC_ERR_PROCESS) {
			const std::string where = path ? path : "fd:" + std::to_string(fd);
			// Set again for %m, as the calls since the failure may have changed it.
			errno = err;
			VLOG_ERR("failed to fsetxattr on [%s], errno=%m", where.c_str());
		}
		return -1;
	});
}
