/*
 * Finds one card among the addressable interfaces, by position or, when szIP is given, by address,
 * and fills the caller's NETINFO. Returns 1 when found, 0 when not and -1 on failure.
 */
#include <cstring>

#include "net/net_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/net.h"

namespace {
constexpr int kMaxCards = 32;
}

extern "C" int VEXONetGetCard1(NETINFO *pNetInfo, int index, const char *szIP)
{
	const char *const func = __func__;
	return vexo::guard(-1, [&] {
		if (!pNetInfo || (!szIP && (index < 0 || index >= kMaxCards))) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		vexo::sdk::net::HostLock lock;
		if (!lock.ok())
			return -1;
		IFREC recs[kMaxCards];
		const int n = VLIBNetGetInterfaceInfo(recs, kMaxCards, VEXO_NET_KIND_ADDRESSABLE);
		if (n < 0) {
			VLOG_FN_AT(LOG_ERR, func, __LINE__, "Get interface info fail.");
			return -1;
		}
		if (n == 0) {
			VLOG_FN_AT(LOG_ERR, func, __LINE__, "No interface.");
			return 0;
		}
		for (int i = 0; i < n; i++) {
			// With szIP given, index is ignored and every record is a candidate until one matches.
			if (!szIP && i != index)
				continue;
			// Filled locally first, so the caller's struct changes only on a match.
			NETINFO info{};
			if (VEXONetGetIfInfo(recs[i].szName, nullptr, &info) < 0)
				return -1;
			if (szIP && std::strcmp(info.szIP, szIP) != 0)
				continue;
			*pNetInfo = info;
			return 1;
		}
		return 0;
	});
}
