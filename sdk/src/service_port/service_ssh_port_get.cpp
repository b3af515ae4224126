/*
 * Reads the SSH port from the system information file. A value that is absent, empty, not all
 * digits or outside 1 to 65535 gives 22, and only a failed read returns -1.
 */
#include <cstdlib>
#include <cstring>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexosdk/service_port.h"

extern "C" int VEXOServiceSSHPortGet(unsigned *port)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(port != nullptr, -1);
		char value[16] = "";
		const int rc = vexo::across([&] { return VLIBCFileGetKeyValue("/etc/vexoinfo.conf", "ssh_port", value, sizeof value, 0); });
		if (rc < 0) {
			VLOG_ERR("Failed to get ssh port [%m]");
			return -1;
		}
		unsigned long n = 0;
		// The digit test comes first because strtoul would read "2222x" as 2222.
		if (rc > 0 && value[0] != '\0' && std::strspn(value, "0123456789") == std::strlen(value))
			n = std::strtoul(value, nullptr, 10);
		*port = n >= 1 && n <= 65535 ? static_cast<unsigned>(n) : 22;
		return 0;
	});
}
