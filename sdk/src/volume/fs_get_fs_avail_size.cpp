/*
 * Returns the bytes still available to unprivileged users, or 0 for a null path or a failed
 * statfs, so 0 need not mean a full disk.
 */
#include <sys/statfs.h>

#include "vexocore/diag.h"
#include "vexosdk/volume.h"

extern "C" uint64_t VEXOFSGetFSAvailSize(const char *path)
{
	if (!path) {
		VLOG_FN_BARE(LOG_ERR, "bad parameter");
		return 0;
	}
	struct statfs st;
	if (::statfs(path, &st) != 0)
		return 0;
	return static_cast<uint64_t>(st.f_bsize) * static_cast<uint64_t>(st.f_bavail);
}
