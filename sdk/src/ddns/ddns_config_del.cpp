/*
 * Deletes a provider's keys from the status and last-update files, then its section from the
 * settings file.
 */
#include <cerrno>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexosdk/ddns.h"

extern "C" int VEXODDNSConfigDel(const char *szProvider)
{
	return vexo::guard(-1, [&] {
		if (!szProvider || !*szProvider) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		// The settings section goes last: a failure here returns early and keeps it. A file that
		// does not exist is skipped.
		for (const char *file : {VEXO_DDNS_STATUS_FILE, VEXO_DDNS_LASTUPDATED_FILE}) {
			if (VLIBCFileExist(file) && VLIBCFileRemoveKey(file, szProvider) < 0) {
				VLOG_ERR("Failed to remove key [%s] from [%s], errno = %d (VLIB ErrCode [%X])", szProvider, file, errno,
					 VLIBCErrGet());
				return -1;
			}
		}
		return VLIBCFileRemoveSection(VEXO_DDNS_CONF_FILE, szProvider);
	});
}
