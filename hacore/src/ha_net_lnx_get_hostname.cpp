// The kernel's host name, under the shared host-name lock.
#include <cstring>
#include <unistd.h>

#include "hacore_internal.h"
#include "vexocore/diag.h"
#include "vexocore/lock.h"
#include "vexohacore/ha_conf.h"

extern "C" int HAVEXOLnxGetHostname(char *buf)
{
	if (buf == nullptr) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	if (VLIBCFileLock(VLIBC_LOCK_HOST | VLIBC_LOCK_SH_NB, 5) != 0) {
		VERR(VLIBC_ERR_LOCK);
		return -1;
	}
	char name[256] = "";
	const int rc = ::gethostname(name, sizeof name - 1);
	VLIBCFileUnlock(VLIBC_LOCK_HOST);
	if (rc != 0) {
		VERR(VLIBC_ERR_PROCESS);
		return -1;
	}
	if (char *dot = std::strchr(name, '.'))
		*dot = '\0';
	if (name[0] == '\0') {
		buf[0] = '\0';
		return 0;
	}
	// The name reaches shell commands: only a plain host name of up to 63 characters.
	if (!hacore::valid_host(name)) {
		VERR(VLIBC_ERR_PROCESS);
		return -1;
	}
	std::strcpy(buf, name);
	return 1;
}
