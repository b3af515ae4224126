/*
 * Renders a port list as two texts, such as "80,6000:6010" and "tcp,udp". There is a single
 * protocol text for the whole list, so entries with differing masks are refused. Both texts grow
 * in heap buffers first, and the caller's arrays are written only once both are known to fit, so a
 * failure leaves them as they were.
 */
#include <cstdio>
#include <cstring>
#include <memory>

#include "service_conf_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/str.h"

namespace {

constexpr int kErrArrayTooSmall = 0xBF00;

// The protocol names in the order of their bits.
constexpr struct {
	int bit;
	const char *name;
} kProtocols[] = {{VEXO_SERVICE_PROTO_TCP, "tcp"}, {VEXO_SERVICE_PROTO_UDP, "udp"}};

} // namespace

extern "C" int VEXOServiceConfPortsToStr(const VEXO_SERVICE_CONF_PORT *pList, char *szPorts, int cbPorts,
					 char *szProtocol, int cbProtocol)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(pList && szPorts && cbPorts > 0 && szProtocol && cbProtocol > 0, -1);
		const int protocol = pList->protocol;
		// A mask with neither bit is refused too. That guarantees at least one protocol name
		// below, so protocols is not null when its length is taken.
		bool same = (protocol & (VEXO_SERVICE_PROTO_TCP | VEXO_SERVICE_PROTO_UDP)) != 0;
		for (const VEXO_SERVICE_CONF_PORT *p = pList; same && p; p = p->next)
			same = p->protocol == protocol;
		if (!same) {
			VERR(VLIBC_ERR_BAD_PARAM);
			VLOG_ERR("Different protocol in port linked list" VERR_FMT, VERR_ARGS);
			return -1;
		}
		char *ports = nullptr, *protocols = nullptr;
		int cbP = 0, cbR = 0;
		std::unique_ptr<char, vexo::service::FreeDeleter> ownPorts, ownProtocols;
		// The append gets the buffer by address and can replace it. The owner therefore drops its
		// old pointer without freeing it and adopts the current one, before rc is checked, so that
		// a failed append leaks nothing.
		auto cat = [](char **buf, int *cb, std::unique_ptr<char, vexo::service::FreeDeleter> &own, const char *text) {
			const int rc = vexo::across([&] { return VLIBCStrCat(buf, cb, text); });
			own.release();
			own.reset(*buf);
			if (rc != 0) {
				VLOG_ERR("VLIBCStrCat fail!" VERR_FMT, VERR_ARGS);
				return false;
			}
			return true;
		};
		for (const VEXO_SERVICE_CONF_PORT *p = pList; p; p = p->next) {
			char entry[32];
			// A range given backwards is put in order: from 6010 to 6000 prints as "6000:6010".
			const int lo = p->isRange && p->to < p->from ? p->to : p->from;
			const int hi = p->isRange && p->to < p->from ? p->from : p->to;
			if (p->isRange)
				std::snprintf(entry, sizeof entry, "%s%d:%d", p == pList ? "" : ",", lo, hi);
			else
				std::snprintf(entry, sizeof entry, "%s%d", p == pList ? "" : ",", p->from);
			if (!cat(&ports, &cbP, ownPorts, entry))
				return -1;
		}
		for (auto &row : kProtocols) {
			if (!(protocol & row.bit))
				continue;
			if ((protocols && !cat(&protocols, &cbR, ownProtocols, ",")) ||
			    !cat(&protocols, &cbR, ownProtocols, row.name))
				return -1;
		}
		// Equal length is already too small because of the terminator: "tcp,udp" has 7 characters
		// and needs cbProtocol of at least 8.
		if (std::strlen(ports) >= static_cast<size_t>(cbPorts) ||
		    std::strlen(protocols) >= static_cast<size_t>(cbProtocol)) {
			VERR(kErrArrayTooSmall);
			VLOG_ERR("input array too small" VERR_FMT, VERR_ARGS);
			return -1;
		}
		std::strcpy(szPorts, ports);
		std::strcpy(szProtocol, protocols);
		return 0;
	});
}
