/*
 * Changes archive bits by reading the current word and writing it back, so bits named in neither
 * argument keep their value.
 */
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "acl/acl_internal.h"
#include "vexo/unique_fd.hpp"
#include "vexo/vendor_syscall.hpp"
#include "vexocore/error.h"
#include "vexocore/file_stat.h"

extern "C" int VEXOACLArchiveSet(const char *path, int fd, int setBits, int clearBits)
{
	if (!path && fd < 0) {
		VLIBCErrSet(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	// Closes just a descriptor opened here; a caller's fd stays open and takes precedence over
	// path.
	vexo::UniqueFd own;
	if (fd < 0) {
		own.reset(::open(path, O_RDONLY | O_CLOEXEC));
		if (!own) {
			VLIBCErrSet(VLIBC_ERR_OPEN);
			return -1;
		}
		fd = own.get();
	}
	VEXOSTAT st{};
	if (VLIBCFileFStat(fd, VEXOST_ARCHIVE, &st) != 0) {
		vexo::acl::fail_errno(errno);
		return -1;
	}
	uint32_t word = vexo::acl::archive_to_kernel(setBits, st.st_archive, true);
	// Clearing comes second, so a bit given in both arguments ends up cleared.
	word = vexo::acl::archive_to_kernel(clearBits, word, false);
	if (vexo::vendor_syscall(vexo::kSysArchiveSet, fd, static_cast<long>(word)) < 0) {
		vexo::acl::fail_errno(errno);
		return -1;
	}
	return 0;
}
