// One share of a legacy share record.
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_legacy.h"

// Fields are read in the order they lie in the stream, so no read may be moved or skipped. pShare
// is released before it is filled and must therefore be initialised, as Info does. After a failure
// it keeps the fields read so far, which the caller still has to release.
extern "C" int VEXOSysbkpIReadShare(int fd, int version, ConfBkpShareInfo *pShare)
{
	VCHECK_ARG(fd >= 0 && pShare != nullptr, -1);
	VEXOConfbkpShareDestory(pShare);
	return vexo::guard(-1, [&] {
		const struct {
			char **field;
			const char *what;
		} texts[] = {{&pShare->name, "share name"},   {&pShare->path, "share path"},
			     {&pShare->description, "share comment"}, {&pShare->rwList, "share rw list"},
			     {&pShare->roList, "share ro list"}, {&pShare->denyList, "share deny list"}};
		for (const auto &t : texts) {
			if (VEXOSysbkpIReadString(fd, t.field) != 0) {
				CONFBKP_ERR("fail to read %s", t.what);
				return -1;
			}
		}
		long value = 0;
		if (VEXOSysbkpIReadLong(fd, &value) != 0) {
			CONFBKP_ERR("fail to read ftype");
			return -1;
		}
		pShare->fType = static_cast<int>(value);
		if (VEXOSysbkpIReadLong(fd, &value) != 0) {
			CONFBKP_ERR("fail to read fBrowseable");
			return -1;
		}
		pShare->notHideShare = static_cast<int>(value);
		pShare->FTPPrivilege = 0;
		// A version 1 record has no such field, and reading one would consume the next value. A
		// stored 1 becomes 7 in version 3 but stays 1 in version 4.
		if (version >= 2) {
			if (VEXOSysbkpIReadLong(fd, &value) != 0) {
				CONFBKP_ERR("fail to read fFTPPrivilege");
				return -1;
			}
			// Versions 2 and 3 kept a flag only: any privilege then meant all of them.
			pShare->FTPPrivilege = version < 4 && value != 0 ? 7 : static_cast<int>(value);
		}
		pShare->ShareStatus = 0;
		// The status exists from version 8 on; older records get 0.
		if (version > 7) {
			if (VEXOSysbkpIReadLong(fd, &value) != 0) {
				CONFBKP_ERR("fail to read status");
				return -1;
			}
			pShare->ShareStatus = static_cast<int>(value);
		}
		return 0;
	});
}
