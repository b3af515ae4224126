/*
 * Reads the archive word through the extended stat and translates it to library bits; path wins
 * when both are given.
 */
#include <cerrno>
#include <syslog.h>

#include "acl/acl_internal.h"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file_stat.h"

extern "C" int VEXOACLArchiveGet(const char *path, int fd, int *bits)
{
	if (!bits || (!path && fd < 0)) {
		VLIBCErrSet(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	VEXOSTAT st{};
	const int rc = path ? VLIBCFileStat(path, VEXOST_ARCHIVE, &st) : VLIBCFileFStat(fd, VEXOST_ARCHIVE, &st);
	if (rc != 0) {
		// Saved before logging, which may change errno. EPERM, ENOENT and EACCES still fail, but
		// without a log line.
		const int err = errno;
		if (err != EPERM && err != ENOENT && err != EACCES) {
			if (path)
				VLOG_ERR("Failed to stat %s: (errno:%d %m)", path, err);
			else
				VLOG_ERR("Failed to stat: (errno:%d %m)", err);
		}
		vexo::acl::fail_errno(err);
		return -1;
	}
	*bits = vexo::acl::archive_from_kernel(st.st_archive);
	return 0;
}
