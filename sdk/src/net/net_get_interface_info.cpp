/*
 * Lists the interfaces that are up and fit the requested kind. Names come from the process-wide
 * counter table; each is queried from the kernel and filtered by name, flags, bridge membership,
 * heartbeat role, VLAN and cluster address. The survivors are collected before anything is copied
 * out, since a VLAN met late can rule out a device already kept.
 */
#include <algorithm>
#include <cstring>
#include <linux/if_vlan.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <vector>

#include "net/net_internal.h"
#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"
#include "vexosdk/ha.h"
#include "vexosdk/net.h"

namespace {

constexpr int kCacheSize = 32;

// The interface counters are read into one table per process, made on first use.
NETSTAT *cache()
{
	static NETSTAT *stats;
	// A failed allocation leaves the pointer null, so the next call tries again.
	if (!stats)
		stats = VEXONetStatInit(kCacheSize);
	return stats;
}

// The flags that leave an interface out, by kind.
int excluded_flags(unsigned kind)
{
	// The whole value is compared, so a mask that equals none of the three cases gets the default
	// set.
	switch (kind) {
	case VEXO_NET_KIND_ETHERNET:
		return IFF_LOOPBACK | IFF_POINTOPOINT | IFF_MASTER;
	case VEXO_NET_KIND_ADDRESSABLE:
		return IFF_LOOPBACK | IFF_POINTOPOINT | IFF_SLAVE;
	case VEXO_NET_KIND_NO_SLAVE:
		return IFF_LOOPBACK | IFF_SLAVE;
	default:
		return IFF_LOOPBACK | IFF_POINTOPOINT;
	}
}

// The real device of a VLAN interface, "" when the interface is no VLAN.
std::string vlan_real_device(int sock, const char *ifname)
{
	vlan_ioctl_args args{};
	args.cmd = GET_VLAN_REALDEV_NAME_CMD;
	vexo::sdk::net::copy(args.device1, sizeof args.device1, ifname);
	if (::ioctl(sock, SIOCGIFVLAN, &args) != 0)
		return "";
	// The length is bounded by the field, so a name that fills it is not read past its end.
	return std::string(args.u.device2, ::strnlen(args.u.device2, sizeof args.u.device2));
}

bool is_bridge_port(const char *ifname)
{
	// The kernel gives an interface a brport entry in sysfs only while it is attached to a bridge.
	struct stat st;
	return ::stat(("/sys/class/net/" + std::string(ifname) + "/brport").c_str(), &st) == 0;
}

} // namespace

extern "C" int VLIBNetGetInterfaceInfo(IFREC *pRecs, int max, unsigned kind)
{
	return vexo::guard(-1, [&] {
		// These two bits only modify a selection. VEXO_NET_KIND_HEARTBEAT alone leaves sel at 0
		// and is refused.
		const unsigned sel = kind & ~static_cast<unsigned>(VEXO_NET_KIND_HEARTBEAT | VEXO_NET_KIND_HA_ADDR);
		if (max < 0 || sel == 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		const int vlans = VLIBCProcModuleIsLoad("8021q");
		if (vlans < 0)
			return -1;
		const bool ha = VEXOHAIsRunning() == 1;
		char heartbeat[16] = "";
		if (ha && VEXOHAGetHeartbeatIF(heartbeat, sizeof heartbeat) < 0) {
			VLOG_ERR("Failed to get heartbeat interface.");
			// Without a heartbeat name the listing goes on and leaves no interface out on that
			// ground.
			heartbeat[0] = '\0';
		}
		NETSTAT *stats = cache();
		if (!stats)
			return -1;
		const int n = VEXONetStatGetAll(stats, kCacheSize);
		if (n < 0)
			return -1;
		vexo::UniqueFd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
		if (sock.get() < 0) {
			VERR(VLIBC_ERR_SOCKET);
			return -1;
		}

		const int excluded = excluded_flags(sel);
		std::vector<IFREC> kept;
		std::vector<std::string> realDevices;
		for (int i = 0; i < n; i++) {
			const char *name = stats[i].szName;
			if (std::strstr(name, "gbr") || std::strstr(name, "gwlan"))
				continue;
			IFREC rec;
			// An interface that has gone since the table was read fails its query and is skipped;
			// the listing continues.
			if (vexo::sdk::net::query(name, rec) != 0)
				continue;
			if (!(rec.flags & IFF_UP) || (rec.flags & excluded) || is_bridge_port(name))
				continue;
			if (heartbeat[0] && !std::strcmp(name, heartbeat) && !(kind & VEXO_NET_KIND_HEARTBEAT))
				continue;
			if (vlans == 1) {
				const std::string real = vlan_real_device(sock.get(), name);
				if (!real.empty()) {
					if (sel == VEXO_NET_KIND_ETHERNET)
						continue;
					// The real device may stand before or after its VLAN in the table, so it is
					// only noted here and removed after the loop. With eth0 and a VLAN eth0.5 on
					// it, an addressable listing drops eth0 and keeps eth0.5.
					realDevices.push_back(real);
				}
			}
			// On success this also overwrites the kernel's address and mask in rec with the
			// cluster's.
			if ((kind & VEXO_NET_KIND_HA_ADDR) && !vexo::sdk::net::ha_address(name, rec.szIP, rec.szMask))
				continue;
			kept.push_back(rec);
		}
		if (sel == VEXO_NET_KIND_ADDRESSABLE)
			std::erase_if(kept, [&](const IFREC &r) {
				return std::find(realDevices.begin(), realDevices.end(), r.szName) != realDevices.end();
			});

		// Without a buffer the full number is returned and max has no effect. With five kept, a
		// buffer and max 3, three are copied and 3 is returned.
		const int count = pRecs ? std::min(static_cast<int>(kept.size()), max) : static_cast<int>(kept.size());
		if (pRecs)
			std::copy_n(kept.begin(), count, pRecs);
		if (ha && (kind & VEXO_NET_KIND_HA_ADDR) && count == 0 && VEXOHAIsActive() == 1)
			VLOG_ERR("HA is running but HA IP not ready (%d)", count);
		return count;
	});
}
