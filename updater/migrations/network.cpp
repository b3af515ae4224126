// Network settings of older releases moved to their present files: the host name, the guest
// network of the models with a built-in wireless card, the per-interface gateway database, the
// IPsec, VPN-client and relay folders, and the port-forwarding router support keys.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "migrations/steps.h"
#include "shell.h"
#include "vexo/guard.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/info.h"
#include "vexocore/proc.h"
#include "vexocore/szhash.h"
#include "vexosdk/net.h"

namespace {

constexpr char kNetwork[] = "/etc/sysconfig/network";
constexpr char kScripts[] = "/etc/sysconfig/network-scripts";
constexpr char kLanBridge[] = "/etc/sysconfig/network-scripts/ifcfg-lbr0";
constexpr char kGuestBridge[] = "/etc/sysconfig/network-scripts/ifcfg-gbr";
constexpr char kGuestDhcpConf[] = "/etc/dhcpd/dhcpd-gbr-gbr.conf";
constexpr char kGuestDhcpInfo[] = "/etc/dhcpd/dhcpd-gbr-gbr.info";
constexpr char kGatewayDir[] = "/etc/iproute2/config/";
constexpr char kGatewayDatabase[] = "/etc/iproute2/config/gateway_database";
constexpr char kDownRootPlugin[] =
	"/lib/openvpn/openvpn-down-root.so /usr/vexo/etc.defaults/vexovpnclient/scripts/ip-down";

bool Exists(const char *path)
{
	return ::access(path, F_OK) == 0;
}

bool IsDir(const char *path)
{
	struct stat st;
	return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Runs a shell command made of a format and fixed paths, at most cb - 1 characters long.
template <size_t cb, typename... Args> void Shell(const char *format, Args... args)
{
	char cmd[cb];
	std::snprintf(cmd, sizeof cmd, format, args...);
	UPDTExecute(cmd);
}

// The present place of a program or folder wins: a copy left in the old place goes, a copy that
// only the old place holds moves to the new one.
void MoveUnlessPresent(bool present, const char *old, const char *now)
{
	if (present)
		Shell<512>("/bin/rm -rf %s", old);
	else if (Exists(old))
		Shell<512>("/bin/mv %s %s", old, now);
}

bool StartsWith(const char *text, const char *prefix)
{
	return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool EndsWith(const char *text, const char *suffix)
{
	const size_t n = std::strlen(text), m = std::strlen(suffix);
	return n >= m && std::strcmp(text + n - m, suffix) == 0;
}

using Hash = std::unique_ptr<VLIBSZHASH, decltype(&VLIBCSzHashFree)>;

bool HashSet(Hash &hash, const char *key, const char *value)
{
	VLIBSZHASH *raw = hash.release();
	const int rc = VLIBCSzHashSetValue(&raw, key, value);
	hash.reset(raw);
	return rc >= 0;
}

// The four octets of a dotted address as one 32-bit value; false unless there are four.
bool Dotted(const char *text, uint32_t &value)
{
	int parts[4];
	if (VEXONetSepIP(text, parts) != 4)
		return false;
	value = 0;
	for (int p : parts)
		value = value << 8 | (static_cast<uint32_t>(p) & 0xff);
	return true;
}

std::string DottedText(uint32_t value)
{
	char text[16];
	std::snprintf(text, sizeof text, "%u.%u.%u.%u", value >> 24, value >> 16 & 0xff, value >> 8 & 0xff, value & 0xff);
	return text;
}

void Copy(char *field, size_t n, const std::string &text)
{
	std::snprintf(field, n, "%s", text.c_str());
}

// The guest network is the subnet after the LAN bridge's: its first address is the guest
// bridge, the rest but the broadcast address is the DHCP server's range.
void GuestNetWrite(const char *mask, const std::string &bridge, const std::string &start, const std::string &end)
{
	DHCPDCONF conf{};
	Copy(conf.szIfname, sizeof conf.szIfname, "gbr");
	Copy(conf.szTag, sizeof conf.szTag, "gbr");
	Copy(conf.szStart, sizeof conf.szStart, start);
	Copy(conf.szEnd, sizeof conf.szEnd, end);
	Copy(conf.szMask, sizeof conf.szMask, mask);
	Copy(conf.szRouter, sizeof conf.szRouter, bridge);
	conf.leaseTime = 86400;
	// The server's files are written enabled in every case; a guest network that was not
	// switched on is then switched off again.
	const bool enabled = VLIBCFileCheckKeyValue(kGuestDhcpInfo, "enable", "yes", 0) == 1;
	if (VEXONetSetDhcpdConfigFiles(&conf, 1) != 1 || (!enabled && VEXONetSetDhcpdConfigFiles(&conf, 0) != 1))
		VLOG_ERR("Failed to set dhcp config of Guest Net" VERR_FMT, VERR_ARGS);

	if (VLIBCFileExist(kGuestBridge) == 1) {
		const char *const keys[][2] = {{"IPADDR", bridge.c_str()}, {"NETMASK", mask}};
		for (auto &k : keys)
			if (VLIBCFileSetKeyValue(kGuestBridge, k[0], k[1], "%s=%s\n") < 0)
				VLOG_ERR("Failed to set key[%s] in [%s].", k[0], kGuestBridge);
		return;
	}
	BRREQ req{};
	req.kind = VEXO_BR_BRIDGE_LAN;
	Copy(req.szDev, sizeof req.szDev, "gbr");
	Copy(req.szOther, sizeof req.szOther, "gwlan");
	NETINFO info{};
	info.confKind = VEXO_NET_CONF_STATIC;
	info.linkUp = 0;
	Copy(info.szIP, sizeof info.szIP, bridge);
	Copy(info.szMask, sizeof info.szMask, mask);
	if (VEXONetSetBridgeConfig(&req, &info) < 0)
		VLOG_ERR("Failed to set ifcfg-gbr");
}

// The gateway database's section of one interface with a static address: the DNS server, and
// the gateway when it lies in the interface's subnet. Nothing when neither applies.
void GatewaySection(const char *ifname, const char *gateway, const char *dns)
{
	NETINFO info{};
	if (VEXONetIfIsStaticIP(ifname) != 1 || VEXONetGetIfIPConfig(ifname, &info) < 0)
		return;
	Hash hash(VLIBCSzHashAlloc(1024), VLIBCSzHashFree);
	bool ok = static_cast<bool>(hash);
	if (ok && *dns) {
		VLOG(LOG_INFO, "[%s] update dns to gateway database", ifname);
		ok = HashSet(hash, "dns", dns);
	}
	if (ok && *gateway && VEXONetIsSameSubnet(gateway, info.szIP, info.szMask) == 1) {
		VLOG(LOG_INFO, "[%s] update gateway to gateway database", ifname);
		ok = HashSet(hash, "gateway", gateway);
	}
	if (!ok) {
		VLOG_ERR("Out of memory");
		return;
	}
	if (VLIBCSzHashPairNum(hash.get()) <= 0)
		return;
	if (!IsDir(kGatewayDir) && UPDTExecute("/bin/mkdir -p /etc/iproute2/config/ > /dev/null 2>&1") != 0)
		VLOG_ERR("Failed to create [%s]", kGatewayDir);
	// A section of the interface already there is replaced, never doubled.
	int rc = VLIBCFileAddSection(kGatewayDatabase, ifname, hash.get(), "\t%s=%s\n");
	if (rc == 0)
		rc = VLIBCFileSetSection(kGatewayDatabase, ifname, nullptr, hash.get(), "\t%s=%s\n");
	if (rc != 1)
		VLOG_ERR("Failed to write [%s] of %s" VERR_FMT, ifname, kGatewayDatabase, VERR_ARGS);
}

} // namespace

int UpdateGuestNetConf()
{
	return vexo::guard(-1, [] {
		if (VLIBCSupportGet("support_pci_wifi") != 1)
			return 0;
		if (VLIBCFileExist(kGuestDhcpConf) == 1 && VLIBCFileExist(kGuestBridge) == 1)
			return 0;
		char addr[20] = "", mask[20] = "";
		if (VLIBCFileGetKeyValue(kLanBridge, "IPADDR", addr, sizeof addr, 0) <= 0)
			VLOG_ERR("Failed to get key %s from file %s.", "IPADDR", kLanBridge);
		if (VLIBCFileGetKeyValue(kLanBridge, "NETMASK", mask, sizeof mask, 0) <= 0)
			VLOG_ERR("Failed to get key %s from file %s.", "NETMASK", kLanBridge);
		if (VEXONetIsIPAddr(addr) != 1 || VEXONetIsIPMask(mask) != 1)
			return 0;
		uint32_t a, m;
		if (!Dotted(addr, a) || !Dotted(mask, m)) {
			VLOG_ERR("Failed to get dhcp config value of Guest Net");
			return 0;
		}
		// A subnet of one or two addresses leaves no room for a bridge and a range after it.
		if (~m < 3) {
			VLOG_ERR("Failed to get dhcp config value of Guest Net");
			return 0;
		}
		const uint32_t net = (a - m) & m;
		GuestNetWrite(mask, DottedText(net + 1), DottedText(net + 2), DottedText(net + ~m - 1));
		return 0;
	});
}

int UpdateGatewayDatabase()
{
	return vexo::guard(-1, [] {
		char gateway[32] = "", dns[64] = "";
		if (VLIBCFileGetKeyValue(kNetwork, "GATEWAY", gateway, sizeof gateway, 0) <= 0)
			gateway[0] = '\0';
		if (VEXONetDNSGet(dns, sizeof dns) < 0)
			dns[0] = '\0';
		if (!*gateway && !*dns)
			return 0;
		const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(kScripts), ::closedir);
		if (!dir) {
			VLOG_ERR("failed to open /etc/sysconfig/network-scripts");
			return -1;
		}
		while (const dirent *e = ::readdir(dir.get())) {
			if (StartsWith(e->d_name, "ifcfg-eth") || StartsWith(e->d_name, "ifcfg-bond") ||
			    StartsWith(e->d_name, "ifcfg-wlan"))
				GatewaySection(e->d_name + std::strlen("ifcfg-"), gateway, dns);
		}
		return 0;
	});
}

int UpdateHostname()
{
	return vexo::guard(-1, [] {
		char name[128];
		if (VLIBCFileGetKeyValue(kNetwork, "HOSTNAME", name, sizeof name, 0) <= 0) {
			VLOG_ERR("failed to get HOSTNAME from %s" VERR_FMT, kNetwork, VERR_ARGS);
			return -1;
		}
		// The name becomes an argument of hostname: one that reads as an option is refused.
		if (name[0] == '-') {
			VERR(VLIBC_ERR_BAD_PARAM);
			VLOG_ERR("failed to get HOSTNAME from %s" VERR_FMT, kNetwork, VERR_ARGS);
			return -1;
		}
		vexo::Rewrite out(vexo::Rewrite::kSyncDir);
		if (!out.begin("/etc/hostname") || !out.write(name) || !out.write("\n") || !out.commit(0, 0, 0644)) {
			VLOG_ERR("failed to write /etc/hostname [%m]");
			return -1;
		}
		if (VLIBCFileRemoveKey(kNetwork, "HOSTNAME") < 0) {
			VLOG_ERR("VLIBCFileRemoveKey failed" VERR_FMT, VERR_ARGS);
			return -1;
		}
		if (VLIBCExec("/bin/hostname", name, nullptr, nullptr, nullptr) != 0) {
			VLOG_ERR("failed to exec /bin/hostname %s" VERR_FMT, name, VERR_ARGS);
			return -1;
		}
		// The log daemon stamps its lines with the host name it read at its start.
		if (::access("/sbin/initctl", X_OK) == 0 && ::access("/usr/sbin/syslog-ng", X_OK) == 0)
			VLIBCExec("/sbin/initctl", "reload", "syslog-ng", nullptr, nullptr);
		return 0;
	});
}

int UpdateIpsecPath()
{
	return vexo::guard(-1, [] {
		MoveUnlessPresent(VLIBCFileExist("/usr/sbin/ipsec") == 1, "/usr/local/sbin/ipsec", "/usr/sbin/ipsec");
		if (!IsDir("/usr/vexo/ipsec"))
			Shell<512>("/bin/mkdir -p %s", "/usr/vexo/ipsec");
		MoveUnlessPresent(Exists("/usr/vexo/ipsec/lib"), "/usr/local/lib/ipsec", "/usr/vexo/ipsec/lib");
		MoveUnlessPresent(Exists("/usr/vexo/ipsec/libexec"), "/usr/local/libexec/ipsec", "/usr/vexo/ipsec/libexec");
		return 0;
	});
}

int UpdateRelaydConf()
{
	return vexo::guard(-1, [] {
		if (!IsDir("/usr/vexo/etc/vexorelayd"))
			Shell<1024>("/bin/mkdir -p %s", "/usr/vexo/etc/vexorelayd");
		static constexpr struct {
			const char *old, *now;
		} kFiles[] = {
			{"/usr/vexo/etc/vexorelayd.conf", "/usr/vexo/etc/vexorelayd/vexorelayd.conf"},
			{"/usr/vexo/etc/vexorelayd.conf.bad", "/usr/vexo/etc/vexorelayd/vexorelayd.conf.bad"},
		};
		for (auto &f : kFiles) {
			if (!Exists(f.now) && Exists(f.old))
				Shell<1024>("/bin/mv %s %s", f.old, f.now);
			if (Exists(f.now) && Exists(f.old))
				Shell<1024>("/bin/rm -rf %s", f.old);
		}
		return 0;
	});
}

int UpdateOpenVPNClientConf()
{
	return vexo::guard(-1, [] {
		constexpr char kDir[] = "/usr/vexo/etc/vexovpnclient/openvpn";
		const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(kDir), ::closedir);
		if (!dir) {
			VLOG_ERR("Fail to open folder (%s) (%m)", kDir);
			return 0;
		}
		while (const dirent *e = ::readdir(dir.get())) {
			char path[100];
			if (std::snprintf(path, sizeof path, "%s/%s", kDir, e->d_name) >= static_cast<int>(sizeof path)) {
				// Never a cut path: it would name another file.
				VLOG_ERR("Skip %s/%s: the path is too long", kDir, e->d_name);
				continue;
			}
			struct stat st;
			if (::lstat(path, &st) != 0 || !S_ISREG(st.st_mode))
				continue;
			// The client's profiles run the down script with root's rights kept for it.
			if (StartsWith(e->d_name, "ovpn_") && EndsWith(e->d_name, ".conf")) {
				if (VLIBCFileSetKeyValue(path, "plugin", kDownRootPlugin, nullptr) < 0)
					VLOG_ERR("Failed to Set key %s to file %s.", "plugin", path);
			} else if (StartsWith(e->d_name, "client_o")) {
				const std::string line = std::string("plugin ") + kDownRootPlugin;
				if (VLIBCFileSetLine(path, "plugin", line.c_str(), VLIBC_FILE_MATCH_BEGIN) < 0)
					VLOG_ERR("Failed to Set line to file %s.", path);
			}
		}
		return 0;
	});
}

int UpdateEmptyStep()
{
	return 0;
}

int UpdatePfConf()
{
	return vexo::guard(-1, [] {
		constexpr char kRouter[] = "/etc/portforward/router.conf";
		constexpr char kSupport[] = "/etc/portforward/router_upnp_support";
		const char *const keys[] = {"support_router_upnp", "support_router_natpmp"};
		if (!Exists(kRouter) || !Exists(kSupport))
			return 0;
		char value[2][64];
		if (VLIBCFileGetKeyValue(kRouter, keys[0], value[0], sizeof value[0], 0) > 0 ||
		    VLIBCFileGetKeyValue(kRouter, keys[1], value[1], sizeof value[1], 0) > 0) {
			if (VLIBCSysUnlink(kSupport) != 0)
				VLOG_ERR("failed to unlink (%s)" VERR_FMT, kSupport, VERR_ARGS);
			return 0;
		}
		for (int i = 0; i < 2; i++) {
			if (VLIBCFileGetKeyValue(kSupport, keys[i], value[i], sizeof value[i], 0) <= 0) {
				VLOG_ERR("can't UpdatePfConf() due to there is no data in %s", kSupport);
				return 0;
			}
		}
		for (int i = 0; i < 2; i++) {
			if (VLIBCFileSetKeyValue(kRouter, keys[i], value[i], "%s=\"%s\"\n") < 0) {
				VLOG_ERR("Failed to update \"%s\" in /etc/portforward/router.conf." VERR_FMT, keys[i], VERR_ARGS);
				return -1;
			}
		}
		if (VLIBCSysUnlink(kSupport) != 0)
			VLOG_ERR("failed to rm (%s)" VERR_FMT, kSupport, VERR_ARGS);
		return 0;
	});
}
