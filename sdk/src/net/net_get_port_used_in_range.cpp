/*
 * Collects the local ports from "from" to "to" that appear in the kernel's IPv4 and IPv6 socket
 * tables, TCP for proto 1 and UDP otherwise. *pnPorts holds the room in pPorts on entry and the
 * number stored on return.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/net.h"

extern "C" int VEXONetGetPortUsedInRange(int *pPorts, int *pnPorts, int from, int to, int proto)
{
	return vexo::guard(-1, [&] {
		if (!pPorts || !pnPorts || *pnPorts < 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		const int capacity = *pnPorts;
		int count = 0;
		const char *tables[2] = {"/proc/net/udp", "/proc/net/udp6"};
		if (proto == 1) {
			tables[0] = "/proc/net/tcp";
			tables[1] = "/proc/net/tcp6";
		}
		for (const char *table : tables) {
			std::unique_ptr<FILE, decltype(&std::fclose)> f(std::fopen(table, "re"), std::fclose);
			if (!f) {
				VLOG_ERR("Fail to open [%s], errno=[%d/%m]", table, errno);
				// A table that cannot be opened is skipped, so a system without IPv6 still gives
				// its IPv4 ports.
				continue;
			}
			char line[512];
			while (count < capacity && std::fgets(line, sizeof line, f.get())) {
				unsigned port = 0;
				// The heading line does not match and is passed over. The port is hexadecimal: a
				// local address ending in ":0050" gives 80.
				if (std::sscanf(line, "%*d: %*64[0-9A-Fa-f]:%X", &port) != 1)
					continue;
				const int p = static_cast<int>(port);
				// A port found in both tables, or on several sockets, is stored once.
				if (p < from || p > to || std::find(pPorts, pPorts + count, p) != pPorts + count)
					continue;
				pPorts[count++] = p;
			}
		}
		*pnPorts = count;
		return 0;
	});
}
