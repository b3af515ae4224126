/*
 * Resolves a host name to address texts through getaddrinfo and, only when that gives none,
 * through NetBIOS. Both paths share one helper that stores results while there is room and counts
 * each one it is given. A caller can therefore pass no buffer, nItems 0 and bCountAll to learn the
 * number alone.
 */
#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <string>
#include <sys/socket.h>

#include "net/net_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/net.h"

extern "C" int VEXONetHostAddrGetEx(const char *szHost, int port, ADDRTEXT *pItems, int nItems, int bCountAll)
{
	return vexo::guard(-1, [&] {
		if (!szHost || nItems < 0 || (!pItems && nItems > 0)) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		if (pItems)
			std::memset(pItems, 0, sizeof(ADDRTEXT) * static_cast<size_t>(nItems));
		int count = 0;
		auto add = [&](int family, const char *text) {
			if (count < nItems) {
				vexo::sdk::net::copy(pItems[count].szAddr, sizeof pItems[count].szAddr, text);
				pItems[count].family = family;
			}
			// Counted even when not stored: with nItems 2, bCountAll set and five addresses, two
			// are stored and 5 is returned.
			count++;
		};
		addrinfo hints{};
		hints.ai_family = AF_UNSPEC;
		hints.ai_socktype = SOCK_STREAM; // one result per address
		const std::string service = std::to_string(port);
		addrinfo *res = nullptr;
		// Port -1 means no port, which getaddrinfo takes as a null service.
		if (::getaddrinfo(szHost, port == -1 ? nullptr : service.c_str(), &hints, &res) == 0) {
			for (addrinfo *ai = res; ai && (count < nItems || bCountAll); ai = ai->ai_next) {
				char text[INET6_ADDRSTRLEN] = "";
				const void *addr = ai->ai_family == AF_INET
							   ? static_cast<const void *>(&reinterpret_cast<sockaddr_in *>(ai->ai_addr)->sin_addr)
							   : static_cast<const void *>(&reinterpret_cast<sockaddr_in6 *>(ai->ai_addr)->sin6_addr);
				// addr is formed before the family is known to be one of these two, and is used
				// only after this test.
				if ((ai->ai_family == AF_INET || ai->ai_family == AF_INET6) &&
				    ::inet_ntop(ai->ai_family, addr, text, sizeof text))
					add(ai->ai_family, text);
			}
			::freeaddrinfo(res);
		}
		if (count == 0)
			for (const auto &a : vexo::sdk::net::netbios_lookup(szHost)) {
				if (count >= nItems && !bCountAll)
					break;
				add(AF_INET, a.c_str());
			}
		return count;
	});
}
