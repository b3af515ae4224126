// Network interfaces that the sandbox's namespace lacks, for the address queries of programs:
//   netif <name> <address> <netmask>
// makes SIOCGIFADDR and SIOCGIFNETMASK on any socket answer the IPv4 address and netmask of the
// interface named <name> (an alias such as "eth0:HA" too). Each answered request is traced
// (op ioctl): "netif <name> SIOCGIFADDR" or "netif <name> SIOCGIFNETMASK". Other interfaces and
// requests pass through to the kernel.
#include <arpa/inet.h>
#include <cstring>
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
	if (!l.done())
		return;
	std::lock_guard<std::mutex> lock(g_mu);
	g_ifaces.emplace(name, i);
}

bool on_ioctl(int fd, unsigned long req, void *arg, int &result)
{
	if ((req != SIOCGIFADDR && req != SIOCGIFNETMASK) || arg == nullptr)
		return false;
	struct stat st;
	if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
		return false;
	kemu::ensure_loaded();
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
	.word = "netif", .usage = "<name> <address> <netmask>", .reset = reset, .line = line, .any_ioctl = on_ioctl};
KEMU_REGISTER(kNetif);

} // namespace
