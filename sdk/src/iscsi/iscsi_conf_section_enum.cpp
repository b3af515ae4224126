/*
 * Lists the sections of a configuration file in a new list, which belongs to the caller on
 * success. Zero comes back for a missing file, with *sections untouched, and for a file without
 * sections, with a list set.
 */
#include <cerrno>
#include <sys/stat.h>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexosdk/lunbkp.h"

extern "C" int VEXOiSCSIConfSectionEnum(const char *confFile, VLIBSZLIST **sections)
{
	return vexo::guard(-1, [&] {
		if (!confFile || !sections) {
			VLOG_ERR("Bad parameters");
			return -1;
		}
		struct stat st;
		// ENOENT alone means an empty answer; other stat failures are left to the enumeration.
		if (::stat(confFile, &st) != 0 && errno == ENOENT)
			return 0;
		VLIBSZLIST *list = VLIBCSzListAlloc(1024);
		if (!list) {
			VLOG_ERR("Failed to VLIBCSzListAlloc, errno=0X%X", VLIBCErrGet());
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		int count = VLIBCFileEnumSection(confFile, &list);
		if (count < 0) {
			VLOG_ERR("Failed to VLIBCFileEnumSection %s, errno=0X%X", confFile, VLIBCErrGet());
			VLIBCSzListFree(list);
			return -1;
		}
		*sections = list;
		return count;
	});
}
