/*
 * Reads the stored bytes of one access control list attribute into a malloc'ed buffer that the
 * caller must free. The result is 1 with value and length filled in, 0 when the attribute is
 * absent, and -1 on failure; the outputs are written only with 1.
 */
#include <cerrno>
#include <cstdlib>
#include <sys/xattr.h>
#include <syslog.h>

#include "acl/acl_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"

namespace {

ssize_t read_attr(const char *path, int fd, const char *name, void *buf, size_t size)
{
	return path ? ::getxattr(path, name, buf, size) : ::fgetxattr(fd, name, buf, size);
}

} // namespace

extern "C" int VEXOACLRawGetFromEA(const char *path, int fd, int kind, void **value, int *length)
{
	return vexo::guard(-1, [&] {
		const char *name = vexo::acl::attr_name(kind);
		if ((!path && fd < 0) || !value || !length || !name) {
			if (!path && fd < 0)
				VLOG_ERR("bad parameters: fd=%d", fd);
			VLIBCErrSet(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		// 256 bytes hold 12 entries (4 + 12 * 20 = 244); a longer list takes the second round.
		size_t cap = 256;
		void *buf = std::malloc(cap);
		if (!buf) {
			VLOG_ERR("failed to malloc acl from EA for '%d', errno=%m", fd);
			VLIBCErrSet(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		for (int round = 0;; round++) {
			ssize_t n = read_attr(path, fd, name, buf, cap);
			if (n > 0) {
				*value = buf;
				*length = static_cast<int>(n);
				return 1;
			}
			// Saved at once, since the calls below may change errno; 0 stands for an empty value.
			const int err = n < 0 ? errno : 0;
			if (err == ENODATA) {
				std::free(buf);
				return 0;
			}
			// Only an ERANGE in the first round leads to a larger buffer, so a value that keeps
			// growing ends in an error and not in an endless loop.
			if (err != ERANGE || round > 0) {
				// Present but empty, or unreadable.
				std::free(buf);
				if (err == 0) {
					VLIBCErrSet(VLIBC_ERR_PROCESS);
				} else if (vexo::acl::fail_errno(err) == VLIBC_ERR_PROCESS) {
					errno = err;
					VLOG_ERR("failed to get acl from EA of '%s', errno=%m/%d", path ? path : "", err);
				}
				return -1;
			}
			// The value grew past the buffer: ask its size and read again.
			ssize_t size = read_attr(path, fd, name, nullptr, 0);
			if (size <= 0) {
				std::free(buf);
				if (size < 0)
					vexo::acl::fail_errno(errno);
				else
					VLIBCErrSet(VLIBC_ERR_PROCESS);
				return -1;
			}
			// A failed realloc leaves the old block allocated, so buf is replaced only after the
			// check.
			void *bigger = std::realloc(buf, static_cast<size_t>(size));
			if (!bigger) {
				VLOG_ERR("failed to realloc acl from EA of '%d', errno=%m", fd);
				std::free(buf);
				VLIBCErrSet(VLIBC_ERR_NO_MEMORY);
				return -1;
			}
			buf = bigger;
			cap = static_cast<size_t>(size);
		}
	});
}
