/*
 * Gives the machine's host name without its domain, read under the host lock. Returns 1, or 0 when
 * nothing stands before the first dot.
 */
#include <cstring>
#include <unistd.h>

#include "net/net_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/net.h"

// The caller's buffer holds this many bytes.
constexpr size_t kHostMax = 64;

extern "C" int VEXOLnxGetHostname(char *szHost)
{
	return vexo::guard(-1, [&] {
		if (!szHost) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		vexo::sdk::net::HostLock lock;
		if (!lock.ok())
			return -1;
		char name[kHostMax + 1] = "";
		// The length is tested before the domain is cut: 63 characters pass, 64 fail even if the
		// short name would fit.
		if (::gethostname(name, sizeof name) != 0 || std::strlen(name) >= kHostMax) {
			VERR(VLIBC_ERR_PROCESS);
			return -1;
		}
		if (char *dot = std::strchr(name, '.'))
			*dot = '\0';
		std::memcpy(szHost, name, std::strlen(name) + 1);
		return name[0] ? 1 : 0;
	});
}
