// Network interfaces that the sandbox's namespace lacks, for the interface queries of programs:
//   netif <name> <address> <netmask> [flags=<n>] [mac=<aa:bb:cc:dd:ee:ff>] [vlan=<real device>]
// makes SIOCGIFADDR and SIOCGIFNETMASK on any socket answer the IPv4 address and netmask of the
// interface named <name> (an alias such as "eth0:HA" too), SIOCGIFFLAGS its flags (default up,
// running, broadcast and multicast), SIOCGIFHWADDR its Ethernet address (default all zero) and
// SIOCGIFVLAN's real-device request the real device of a VLAN interface (refused with EINVAL
// for one without vlan=). Each answered request is traced (op ioctl): "netif <name> SIOCGIFADDR",
// "netif <name> SIOCGIFNETMASK", "netif <name> SIOCGIFFLAGS", "netif <name> SIOCGIFHWADDR" or
// "netif <name> SIOCGIFVLAN". Other interfaces and requests pass through to the kernel.
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/if_vlan.h>
#include <linux/sockios.h>
#include <net/if_arp.h>
#include <algorithm>
#include <map>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <vector>

#include "kemu.h"

namespace {

struct Iface {
	in_addr addr;
	in_addr mask;
	short flags = IFF_UP | IFF_RUNNING | IFF_BROADCAST | IFF_MULTICAST;
	unsigned char mac[6] = {};
	std::string vlan; // the real device, for a VLAN interface
};

std::mutex g_mu;
std::map<std::string, Iface> g_ifaces;

void reset()
{
	std::lock_guard<std::mutex> lock(g_mu);
	g_ifaces.clear();
}

void line(kemu::Line &l)
{
	const std::string name = l.arg("name");
	const std::string addr = l.arg("address");
	const std::string mask = l.arg("netmask");
	Iface i{};
	if (l.ok() && (::inet_pton(AF_INET, addr.c_str(), &i.addr) != 1 || ::inet_pton(AF_INET, mask.c_str(), &i.mask) != 1))
		l.fail("bad IPv4 address or netmask: \"" + addr + "\" \"" + mask + "\"");
	unsigned flags = static_cast<unsigned short>(i.flags);
	l.option("flags", flags);
	if (flags > 0xffff)
		l.fail("flags above 0xffff");
	i.flags = static_cast<short>(flags);
	if (auto mac = l.option("mac")) {
		unsigned b[6];
		char end;
		if (std::sscanf(mac->c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &end) != 6)
			l.fail("bad mac: \"" + *mac + "\"");
		for (int k = 0; k < 6; k++)
			i.mac[k] = static_cast<unsigned char>(b[k]);
	}
	if (auto vlan = l.option("vlan"))
		i.vlan = *vlan;
	if (!l.done())
		return;
	std::lock_guard<std::mutex> lock(g_mu);
	g_ifaces.emplace(name, i);
}

// The real-device request of SIOCGIFVLAN; other commands pass through.
bool on_vlan(vlan_ioctl_args &args, int &result)
{
	if (args.cmd != GET_VLAN_REALDEV_NAME_CMD)
		return false;
	const std::string name(args.device1, ::strnlen(args.device1, sizeof args.device1));
	std::string vlan;
	{
		std::lock_guard<std::mutex> lock(g_mu);
		auto it = g_ifaces.find(name);
		if (it == g_ifaces.end())
			return false;
		vlan = it->second.vlan;
	}
	kemu::trace(kemu::Op::Ioctl, "netif " + name + " SIOCGIFVLAN");
	if (vlan.empty()) {
		errno = EINVAL;
		result = -1;
		return true;
	}
	std::memset(args.u.device2, 0, sizeof args.u.device2);
	std::memcpy(args.u.device2, vlan.c_str(), std::min(vlan.size(), sizeof args.u.device2 - 1));
	result = 0;
	return true;
}

bool on_ioctl(int fd, unsigned long req, void *arg, int &result)
{
	if ((req != SIOCGIFADDR && req != SIOCGIFNETMASK && req != SIOCGIFFLAGS && req != SIOCGIFHWADDR &&
	     req != SIOCGIFVLAN) ||
	    arg == nullptr)
		return false;
	struct stat st;
	if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
		return false;
	kemu::ensure_loaded();
	if (req == SIOCGIFVLAN)
		return on_vlan(*static_cast<vlan_ioctl_args *>(arg), result);
	auto *ifr = static_cast<struct ifreq *>(arg);
	const std::string name(ifr->ifr_name, ::strnlen(ifr->ifr_name, IFNAMSIZ));
	Iface iface;
	{
		std::lock_guard<std::mutex> lock(g_mu);
		auto it = g_ifaces.find(name);
		if (it == g_ifaces.end())
			return false;
		iface = it->second;
	}
	if (req == SIOCGIFFLAGS || req == SIOCGIFHWADDR) {
		const bool flags = req == SIOCGIFFLAGS;
		kemu::trace(kemu::Op::Ioctl, "netif " + name + (flags ? " SIOCGIFFLAGS" : " SIOCGIFHWADDR"));
		if (flags) {
			ifr->ifr_flags = iface.flags;
		} else {
			std::memset(&ifr->ifr_hwaddr, 0, sizeof ifr->ifr_hwaddr);
			ifr->ifr_hwaddr.sa_family = ARPHRD_ETHER;
			std::memcpy(ifr->ifr_hwaddr.sa_data, iface.mac, sizeof iface.mac);
		}
		result = 0;
		return true;
	}
	const bool addr = req == SIOCGIFADDR;
	kemu::trace(kemu::Op::Ioctl, "netif " + name + (addr ? " SIOCGIFADDR" : " SIOCGIFNETMASK"));
	struct sockaddr_in sin{};
	sin.sin_family = AF_INET;
	sin.sin_addr = addr ? iface.addr : iface.mask;
	std::memcpy(addr ? &ifr->ifr_addr : &ifr->ifr_netmask, &sin, sizeof sin);
	result = 0;
	return true;
}

constexpr kemu::Emulation kNetif = {
	.word = "netif", .usage = "<name> <address> <netmask> [flags=<n>] [mac=<aa:bb:cc:dd:ee:ff>] [vlan=<dev>]", .reset = reset, .line = line, .any_ioctl = on_ioctl};
KEMU_REGISTER(kNetif);

} // namespace
