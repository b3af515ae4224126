/*
 * Appends the name servers in VEXO_RESOLV_CONF to a list the caller has already allocated, in file
 * order and under the host lock. A failed append returns -1 with the earlier servers still in the
 * list.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "net/net_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/szlist.h"
#include "vexosdk/net.h"

extern "C" int VEXONetDNSListGet(VLIBSZLIST **ppList)
{
	return vexo::guard(-1, [&] {
		if (!ppList || !*ppList) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		vexo::sdk::net::HostLock lock;
		if (!lock.ok())
			return -1;
		std::unique_ptr<FILE, decltype(&std::fclose)> f(std::fopen(VEXO_RESOLV_CONF, "re"), std::fclose);
		if (!f) {
			VLOG_ERR("Failed to open %s. (%s)", VEXO_RESOLV_CONF, std::strerror(errno));
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		char line[512];
		while (std::fgets(line, sizeof line, f.get())) {
			// The word must start the line, so indented and commented-out entries are passed over.
			if (std::strncmp(line, "nameserver", 10) != 0)
				continue;
			char *field = line + std::strcspn(line, " \t\n"); // the field after the first separator
			field += std::strspn(field, " \t\n");
			// Cuts off whatever follows the address; a line with no address leaves an empty field,
			// which is not added.
			field[std::strcspn(field, " \t\n")] = '\0';
			if (*field && VLIBCSzListPush(ppList, field) < 0)
				return -1;
		}
		return 0;
	});
}
