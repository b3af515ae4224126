/*
 * Fills the caller's array from the kernel's per-interface traffic counters, one entry per line it
 * can parse, then sorts the filled part by name. Reading stops once n entries are filled, so with
 * a small n the result is the first n usable interfaces in file order, not in name order. The
 * return value is the number filled, or -1 on failure.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "net/net_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/net.h"

extern "C" int VEXONetStatGetAll(NETSTAT *pStats, int n)
{
	return vexo::guard(-1, [&] {
		if (!pStats || n < 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		std::unique_ptr<FILE, decltype(&std::fclose)> f(std::fopen(VEXO_PROC_NET_DEV, "re"), std::fclose);
		if (!f) {
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		char line[512];
		// The table opens with two heading lines that hold no counters.
		for (int skip = 0; skip < 2; skip++)
			if (!std::fgets(line, sizeof line, f.get()))
				break;
		int count = 0;
		while (count < n && std::fgets(line, sizeof line, f.get())) {
			char *colon = std::strchr(line, ':');
			if (!colon)
				continue;
			*colon = '\0';
			const char *name = line + std::strspn(line, " \t");
			if (std::strstr(name, "mon."))
				continue;
			// Eight receive fields precede the transmit ones. Bytes and packets lead each group,
			// so the six fields between are read and dropped.
			long long rxb = 0, rxp = 0, txb = 0, txp = 0;
			if (std::sscanf(colon + 1, "%lld %lld %*s %*s %*s %*s %*s %*s %lld %lld", &rxb, &rxp, &txb, &txp) != 4)
				continue;
			NETSTAT &s = pStats[count++];
			s.valid = 1;
			vexo::sdk::net::copy(s.szName, sizeof s.szName, name);
			s.rxBytes = rxb;
			s.rxPackets = rxp;
			s.txBytes = txb;
			s.txPackets = txp;
		}
		// fgets returns null at end of file and on a read error alike; ferror tells them apart.
		if (std::ferror(f.get())) {
			VERR(VLIBC_ERR_MALFORMED);
			return -1;
		}
		std::sort(pStats, pStats + count,
			  [](const NETSTAT &a, const NETSTAT &b) { return std::strcmp(a.szName, b.szName) < 0; });
		return count;
	});
}
