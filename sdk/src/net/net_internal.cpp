/*
 * Takes the host lock, asks the kernel about an interface, reads its configured or leased address,
 * fetches the cluster's address and runs NetBIOS lookups. A name has to pass name_ok before it
 * goes into a path, since the path helpers append it unchecked. ip_config needs info.confKind set
 * and the host lock held by its caller, while the kernel queries take no lock themselves.
 */
#include "net/net_internal.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "vexo/run.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexocore/lock.h"
#include "vexosdk/ha.h"

namespace vexo::sdk::net {

namespace {

constexpr int kLockTimeout = 5;
// A DHCP lease file is waited for this many times, a second each.
constexpr int kLeaseWaits = 3;
// ha_address copies this many bytes into each output whatever the text length, so its callers must
// pass buffers of at least 20 bytes.
constexpr int kAddrField = 20;

std::string dotted(const sockaddr &sa)
{
	char text[INET_ADDRSTRLEN] = "";
	const auto *sin = reinterpret_cast<const sockaddr_in *>(&sa);
	::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text);
	return text;
}

} // namespace

HostLock::HostLock(bool exclusive)
{
	held_ = VLIBCFileLock(VLIBC_LOCK_HOST | (exclusive ? VLIBC_LOCK_EX_NB : VLIBC_LOCK_SH_NB), kLockTimeout) == 0;
	if (!held_)
		VERR(VLIBC_ERR_LOCK);
}

HostLock::~HostLock()
{
	// Only a lock that this object took is released.
	if (held_)
		VLIBCFileUnlock(VLIBC_LOCK_HOST);
}

bool name_ok(const char *ifname)
{
	const size_t n = ifname ? std::strlen(ifname) : 0;
	// IFNAMSIZ is 16 and counts the terminator, so 15 characters pass and 16 fail.
	if (n == 0 || n >= IFNAMSIZ || std::strchr(ifname, '/') || !std::strcmp(ifname, ".") || !std::strcmp(ifname, "..")) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return false;
	}
	return true;
}

std::string ifcfg_path(const char *ifname)
{
	return std::string("/etc/sysconfig/network-scripts/ifcfg-") + ifname;
}

std::string lease_path(const char *ifname)
{
	return std::string("/etc/dhcpc/dhcpcd-") + ifname + ".info";
}

void copy(char *dst, std::size_t n, const char *src)
{
	// strncpy adds no terminator when src fills the space, so the last byte is set separately:
	// with n 20, at most 19 characters are kept. n must be at least 1, or n - 1 would wrap.
	std::strncpy(dst, src, n - 1);
	dst[n - 1] = '\0';
}

int query(const char *ifname, IFREC &rec)
{
	std::memset(&rec, 0, sizeof rec);
	copy(rec.szName, sizeof rec.szName, ifname);
	UniqueFd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
	if (sock.get() < 0) {
		VERR(VLIBC_ERR_SOCKET);
		return -1;
	}
	ifreq ifr{};
	copy(ifr.ifr_name, sizeof ifr.ifr_name, ifname);
	if (::ioctl(sock.get(), SIOCGIFFLAGS, &ifr) != 0) {
		VERR(VLIBC_ERR_IFACE_QUERY);
		return -1;
	}
	// Later requests reuse ifr and overwrite the union holding this result, so the flags are saved
	// now; the name lies outside the union and stays. The field is a signed short, and the mask
	// keeps a set top bit from spreading through the int.
	rec.flags = ifr.ifr_flags & 0xffff;
	rec.linkState = (rec.flags & IFF_RUNNING) ? VEXO_NET_LINK_RUNNING : 0;
	// This query and the two below are optional: one that fails leaves its field zeroed by the
	// memset, so a missing address reads as empty text.
	if (::ioctl(sock.get(), SIOCGIFHWADDR, &ifr) == 0)
		std::memcpy(rec.hwAddr, ifr.ifr_hwaddr.sa_data, sizeof rec.hwAddr);
	if (::ioctl(sock.get(), SIOCGIFADDR, &ifr) == 0)
		copy(rec.szIP, sizeof rec.szIP, dotted(ifr.ifr_addr).c_str());
	if (::ioctl(sock.get(), SIOCGIFNETMASK, &ifr) == 0)
		copy(rec.szMask, sizeof rec.szMask, dotted(ifr.ifr_netmask).c_str());
	return 0;
}

int ip_config(const char *ifname, NETINFO &info)
{
	std::string file;
	if (info.confKind == VEXO_NET_CONF_DHCP) {
		file = lease_path(ifname);
		// The test comes before the sleep, so an existing lease costs no wait and a missing one
		// about three seconds, spent with the caller's host lock held.
		for (int i = 0; i < kLeaseWaits && !VLIBCFileExist(file.c_str()); i++)
			std::this_thread::sleep_for(std::chrono::seconds(1));
		if (!VLIBCFileExist(file.c_str())) {
			info.szIP[0] = info.szMask[0] = '\0';
			return 0; // no lease yet: no address
		}
	} else {
		file = ifcfg_path(ifname);
	}
	char ip[kAddrField] = "", mask[kAddrField] = "";
	// Both keys are read before info is touched, so a failure leaves its address fields unchanged.
	if (VLIBCFileGetKeyValue(file.c_str(), "IPADDR", ip, sizeof ip, 0) <= 0 ||
	    VLIBCFileGetKeyValue(file.c_str(), "NETMASK", mask, sizeof mask, 0) <= 0)
		return -1;
	copy(info.szIP, sizeof info.szIP, ip);
	copy(info.szMask, sizeof info.szMask, mask);
	return 0;
}

bool ha_address(const char *ifname, char *ip, char *mask)
{
	if (VEXOHAIsRunning() != 1)
		return false;
	char a[kAddrField] = "", m[kAddrField] = "";
	if (VEXOHAGetRelatedIFInfo(ifname, a, sizeof a, m, sizeof m) != 0)
		return false;
	// The outputs are written only on success, so callers must not read them after false.
	std::memcpy(ip, a, sizeof a);
	std::memcpy(mask, m, sizeof m);
	return true;
}

} // namespace vexo::sdk::net

namespace vexo::sdk::net {

std::vector<std::string> netbios_lookup(const char *name)
{
	std::vector<std::string> found;
	if (!name || !*name || name[0] == '-' || std::strpbrk(name, ".:"))
		return found;
	const char *argv[] = {VEXO_NMBLOOKUP, name, nullptr};
	std::string out;
	if (vexo::run_capture(VEXO_NMBLOOKUP, argv, out, 64 * 1024) < 0)
		return found;
	const std::string pattern = std::string(name) + "<";
	size_t start = 0;
	while (start < out.size()) {
		size_t end = out.find('\n', start);
		// A last line without a newline runs to the end of the text; start then becomes size + 1
		// and the loop ends.
		if (end == std::string::npos)
			end = out.size();
		const std::string line = out.substr(start, end - start);
		start = end + 1;
		if (line.find(pattern) == std::string::npos)
			continue;
		const size_t b = line.find_first_not_of(" \t");
		if (b == std::string::npos)
			continue;
		// When no blank follows the word, npos - b is still far past the end of the line, and
		// substr takes the rest.
		const std::string word = line.substr(b, line.find_first_of(" \t", b) - b);
		in_addr a;
		// A line that holds the pattern but does not begin with an IPv4 address is dropped here.
		if (::inet_pton(AF_INET, word.c_str(), &a) == 1)
			found.push_back(word);
	}
	return found;
}

} // namespace vexo::sdk::net
