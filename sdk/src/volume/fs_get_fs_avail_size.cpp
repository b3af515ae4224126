#include <sys/statfs.h>

#include "vexocore/diag.h"
#include "vexosdk/volume.h"

extern "C" uint64_t VEXOFSGetFSAvailSize(const char *path)
{
	if (!path) {
		syslog(LOG_ERR, "%s(%d)bad parameter", __func__, __LINE__);
		return 0;
	}
	struct statfs st;
	if (::statfs(path, &st) != 0)
		return 0;
	return static_cast<uint64_t>(st.f_bsize) * static_cast<uint64_t>(st.f_bavail);
}
