// What the network functions share: the host lock, the per-interface file paths, the kernel's
// interface queries and the interface listing.
#pragma once

#include <string>
#include <vector>

#include "vexosdk/net.h"

namespace vexo::sdk::net {

// The named host lock for the length of a scope: shared (readers) or exclusive, 5 s. ok() is
// false when it could not be taken (0x0400 recorded).
class HostLock {
public:
	explicit HostLock(bool exclusive = false);
	~HostLock();
	HostLock(const HostLock &) = delete;
	HostLock &operator=(const HostLock &) = delete;
	bool ok() const { return held_; }

private:
	bool held_ = false;
};

// Whether an interface name can name its files: 1 to 15 characters, no "/", not "." or "..".
// Otherwise 0x0D00.
bool name_ok(const char *ifname);

std::string ifcfg_path(const char *ifname);
std::string lease_path(const char *ifname);

// The kernel's view of one interface into rec: name, flags, link state, hardware address,
// address and netmask (empty when it has none). 0, or -1 with 0x3400 (no socket) or 0x3600
// (the flags query failed).
int query(const char *ifname, IFREC &rec);

// The configured address and netmask of an interface into info, under the host lock already
// held. 0, or -1 when either is missing.
int ip_config(const char *ifname, NETINFO &info);

// Copies text into a field of n bytes, cut and terminated.
void copy(char *dst, std::size_t n, const char *src);

// The cluster's address and netmask of the interface, when the cluster runs and has them.
bool ha_address(const char *ifname, char *ip, char *mask);

} // namespace vexo::sdk::net

namespace vexo::sdk::net {

// The IPv4 addresses NetBIOS gives for a name: the first word of every line of
// "/usr/bin/nmblookup <name>" that holds the name followed by "<". Only plain names are asked:
// one holding "." or ":" gives none, and so does one that the tool would take for an option.
std::vector<std::string> netbios_lookup(const char *name);

} // namespace vexo::sdk::net
