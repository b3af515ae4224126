/*
 * Parses text such as "80,6000:6010/tcp" into a linked port list. The part after the first slash
 * becomes one protocol mask shared by all entries; the part before it is split at commas, and each
 * piece must be a number or an "a:b" range before VEXOServiceComposePortInfo takes it. The list is
 * owned locally until the whole text has parsed, so a failure frees it and leaves *ppList null.
 */
#include <cstdlib>
#include <string>

#include "service_conf_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOServiceConfPortsGet(const char *szSpec, int direction, VEXO_SERVICE_CONF_PORT **ppList)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(szSpec && ppList && !*ppList, -1);
		using vexo::service::trimmed;
		const std::string spec = szSpec;
		const size_t slash = spec.find('/');
		const std::string ports = trimmed(spec.substr(0, slash));
		// Without a slash the protocol text is empty, which VEXOServiceConfProtocolGet reads as
		// both protocols.
		const std::string protocols = slash == std::string::npos ? std::string() : trimmed(spec.substr(slash + 1));
		const int mask = VEXOServiceConfProtocolGet(protocols.c_str());
		if (mask < 0)
			return -1;
		vexo::service::PortsPtr list;
		size_t start = 0;
		for (;;) {
			const size_t comma = ports.find(',', start);
			// For the last entry comma is npos, and the count is still large enough for substr to
			// take all that remains.
			const std::string entry = trimmed(ports.substr(start, comma - start));
			VEXO_SERVICE_CONF_PORT port{};
			port.direction = direction;
			port.protocol = mask;
			const size_t colon = entry.find(':');
			const std::string first = trimmed(entry.substr(0, colon));
			if (!VEXOServiceConfPortNumberCheck(first.c_str()))
				return -1;
			port.from = std::atoi(first.c_str());
			if (colon != std::string::npos) {
				const std::string last = trimmed(entry.substr(colon + 1));
				if (!VEXOServiceConfPortNumberCheck(last.c_str()))
					return -1;
				port.isRange = 1;
				port.to = std::atoi(last.c_str());
			}
			// The composer gets the head by address and can change it, so the list is lent out and
			// taken back before rc is looked at.
			VEXO_SERVICE_CONF_PORT *head = list.release();
			const int rc = VEXOServiceComposePortInfo(&port, &head);
			list.reset(head);
			if (rc != 0)
				return -1;
			if (comma == std::string::npos)
				break;
			start = comma + 1;
		}
		*ppList = list.release();
		return 0;
	});
}
