// The wireless settings of older releases: client profiles and access points become files of
// the wifi folder, the topology word its present vocabulary, and the files of the old wireless
// setup (its network, DHCP, MAC-filter, parental-control and guest files) go.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "migrations/steps.h"
#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/cipher.h"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/info.h"
#include "vexocore/szhash.h"
#include "vexocore/szlist.h"
#include "vexosdk/net.h"

namespace {

constexpr char kDefaults[] = "/etc.defaults/vexoinfo.conf";
constexpr char kInfo[] = "/etc/vexoinfo.conf";
constexpr char kClientConf[] = "/usr/vexo/etc/wireless.conf";
constexpr char kApConf[] = "/usr/vexo/etc/wireless_ap.conf";
constexpr char kWirelessInfo[] = "/tmp/wireless.info";
constexpr char kWifiDir[] = "/usr/vexo/etc/wifi/";
constexpr char kClientFile[] = "/usr/vexo/etc/wifi/wifi_client_obsolete";
constexpr char kUnset[] = "255.255.255.255";
const std::string kWholeWeek(168, '1'); // one "1" per hour of the week

using List = std::unique_ptr<VLIBSZLIST, decltype(&VLIBCSzListFree)>;
using Hash = std::unique_ptr<VLIBSZHASH, decltype(&VLIBCSzHashFree)>;
using Record = std::vector<std::pair<std::string, std::string>>;

// The keys stored where an old profile or access point had none: settings of the model's
// defaults, each with its value of earlier releases as its default.
enum class Placeholder { Key, WepKey, Passphrase };

std::string PlaceholderGet(Placeholder which)
{
	static constexpr struct {
		const char *setting, *value;
	} kPlaceholders[] = {
		{"wifi_default_client_key", "123"},
		{"wifi_default_wep_key", "12345"},
		{"wifi_default_passphrase", "123456789"},
	};
	const auto &p = kPlaceholders[static_cast<int>(which)];
	char value[256];
	if (VLIBCFileGetKeyValue(kDefaults, p.setting, value, sizeof value, 0) > 0)
		return value;
	return p.value;
}

bool PciWifi()
{
	return VLIBCSupportGet("support_pci_wifi") == 1;
}

// The value of key in a section, or fallback when the section has no such key.
std::string Get(const VLIBSZHASH *section, const char *key, const std::string &fallback)
{
	const char *v = VLIBCSzHashGetValue(section, key);
	return v ? v : fallback;
}

const char *YesWhen(const VLIBSZHASH *section, const char *key, const char *fallback, const char *value)
{
	return Get(section, key, fallback) == value ? "yes" : "no";
}

// The stored form of a key or passphrase; false (logged) when it cannot be made.
bool Encipher(const std::string &plain, std::string &stored)
{
	char out[1024];
	if (!VLIBCryptSzEncrypt(plain.c_str(), out, sizeof out)) {
		VLOG_ERR("VLIBCryptSzEncrypt failed");
		return false;
	}
	stored = out;
	return true;
}

// Appends a section, one "\tkey=value" line per pair, to a file readable by root alone: the
// files of the wifi folder hold the keys. A file that already holds the section is left as it
// is, so that a conversion run again after a failure adds nothing twice.
bool SectionAppend(const char *path, const std::string &name, const Record &record)
{
	std::string text;
	if (!vexo::read_file(path, text) && errno != ENOENT) {
		VERR(VLIBC_ERR_OPEN);
		return false;
	}
	const std::string header = "[" + name + "]\n";
	if (text.starts_with(header) || text.find("\n" + header) != std::string::npos)
		return true;
	if (!text.empty() && text.back() != '\n')
		text += '\n';
	text += header;
	for (auto &[key, value] : record)
		text += "\t" + key + "=" + value + "\n";
	vexo::Rewrite out(vexo::Rewrite::kSyncDir);
	if (!out.begin(path) || !out.write(text) || !out.commit(0, 0, 0600)) {
		VERR(out.error());
		return false;
	}
	return true;
}

List Sections(const char *path)
{
	VLIBSZLIST *names = VLIBCSzListAlloc(1024);
	if (!names)
		throw std::bad_alloc();
	const int n = VLIBCFileEnumSection(path, &names);
	List list(names, VLIBCSzListFree);
	if (n <= 0)
		list.reset();
	return list;
}

Hash Section(const char *path, const char *name)
{
	VLIBSZHASH *pairs = VLIBCSzHashAlloc(1024);
	if (!pairs)
		throw std::bad_alloc();
	const int n = VLIBCFileGetSection(path, name, &pairs);
	Hash hash(pairs, VLIBCSzHashFree);
	if (n < 0)
		hash.reset();
	return hash;
}

std::string ClientSecurity(const VLIBSZHASH *s)
{
	const std::string auth = Get(s, "AUTH", "");
	if (auth == "WEP" || auth == "WEPAUTO")
		return "WEP";
	if (auth == "WPAPSK")
		return "PERSONAL_WPA";
	if (auth == "WPA2PSK")
		return "PERSONAL_WPA2";
	if (auth == "WPAEAP")
		return "ENTERPRISE_WPA";
	if (auth == "WPA2EAP")
		return "ENTERPRISE_WPA2";
	return "disabled";
}

// The WPA kind and cipher words of the old "1", "2", "3" values.
std::string WpaKind(const VLIBSZHASH *s, const char *key, bool enterprise)
{
	const std::string v = Get(s, key, "1");
	const char *kind = v == "2" ? "WPA2" : v == "3" ? "WPA_MIXED" : "WPA";
	return std::string(enterprise ? "ENTERPRISE_" : "PERSONAL_") + kind;
}

std::string WpaCipher(const VLIBSZHASH *s, const char *key)
{
	const std::string v = Get(s, key, "1");
	return v == "2" ? "AES" : v == "3" ? "TKIP_AES" : "TKIP";
}

struct Security {
	std::string security = "disabled", encryption = "AES", password;
};

// The access point's own security, and its authentication server's settings in the record.
Security ApSecurity(const VLIBSZHASH *s, Record &server)
{
	Security sec;
	std::string ip = kUnset, port = "1812", secret;
	const std::string kind = Get(s, "encryption", "0");
	if (kind == "1") {
		sec.security = "WEP";
		sec.password = Get(s, "wep_key0", PlaceholderGet(Placeholder::WepKey));
	} else if (kind == "2" || kind == "3") {
		sec.security = WpaKind(s, "wpa", kind == "3");
		sec.encryption = WpaCipher(s, "wpa_encrypt_type");
		if (kind == "2") {
			sec.password = Get(s, "wpa_passphrase", PlaceholderGet(Placeholder::Passphrase));
		} else {
			ip = Get(s, "auth_server_addr", "11.11.11.11");
			port = Get(s, "auth_server_port", "1812");
			secret = Get(s, "auth_server_shared_secret", PlaceholderGet(Placeholder::Passphrase));
		}
	}
	server = {{"auth_server_ip", ip}, {"auth_server_Port", port}, {"auth_server_shared_secret", secret}};
	return sec;
}

Security GuestSecurity(const VLIBSZHASH *s, const Security &main)
{
	const std::string kind = Get(s, "guest_net_encryption", "0");
	Security sec;
	if (kind == "0")
		return sec;
	if (kind == "1") {
		sec.security = "WEP";
		sec.password = Get(s, "guest_net_wep_key0", PlaceholderGet(Placeholder::WepKey));
	} else if (kind == "2") {
		sec.security = WpaKind(s, "guest_net_wpa", false);
		sec.encryption = WpaCipher(s, "guest_net_wpa_encrypt_type");
		sec.password = Get(s, "guest_net_wpa_passphrase", PlaceholderGet(Placeholder::Passphrase));
	} else {
		sec = main;
	}
	return sec;
}

// Whether text is a hardware address: six colon-separated pairs of hex digits.
bool IsMac(const std::string &text)
{
	if (text.size() != 17)
		return false;
	for (size_t i = 0; i < text.size(); i++) {
		const bool colon = i % 3 == 2;
		if (colon ? text[i] != ':' : !std::isxdigit(static_cast<unsigned char>(text[i])))
			return false;
	}
	return true;
}

// The hardware address of wlan0 printed "%.2x:...", or empty when the kernel does not tell it.
std::string Wlan0Mac()
{
	IFREC rec;
	if (VEXONetGetIfInfo("wlan0", &rec, nullptr) < 0)
		return "";
	const unsigned char *m = rec.hwAddr;
	// No address at all reads as zeros: it names no access point.
	if (!(m[0] | m[1] | m[2] | m[3] | m[4] | m[5]))
		return "";
	char text[18];
	std::snprintf(text, sizeof text, "%.2x:%.2x:%.2x:%.2x:%.2x:%.2x", m[0], m[1], m[2], m[3], m[4], m[5]);
	return text;
}

std::string Product()
{
	char product[128];
	if (VLIBCFileGetKeyValue(kWirelessInfo, "PRODUCT", product, sizeof product, 0) <= 0)
		return "";
	return product;
}

// The access point's address from its old record: the radio's answer one below its own address
// (below 00 comes ff), or, for the product's own access point without one, wlan0's address.
// None when the record names another product's access point.
std::optional<std::string> ApBssid(const char *name, const char *old)
{
	if (!old) {
		const std::string product = Product();
		if (product.empty() || product != name)
			return std::nullopt;
		return Wlan0Mac();
	}
	std::string bssid = old;
	if (IsMac(bssid)) {
		const unsigned last = static_cast<unsigned>(std::strtoul(bssid.c_str() + 15, nullptr, 16));
		char low[3];
		std::snprintf(low, sizeof low, "%02x", (last - 1) & 0xff);
		bssid.replace(15, 2, low);
	}
	return bssid;
}

int ApConvert(const char *name, const VLIBSZHASH *s)
{
	const char *old = VLIBCSzHashGetValue(s, "bssid");
	const std::optional<std::string> own = ApBssid(name, old);
	if (!own)
		return 0;
	const std::string &bssid = *own;
	// The address names the access point's file.
	if (!IsMac(bssid)) {
		VLOG_ERR("Skip access point [%s]: bad bssid [%s]", name, bssid.c_str());
		return 0;
	}

	const bool pci = PciWifi();
	Record server;
	const Security main = ApSecurity(s, server);
	const Security guest = GuestSecurity(s, main);
	std::string password, guestPassword;
	if (!Encipher(main.password, password) || !Encipher(guest.password, guestPassword))
		return -1;
	Record r = {
		{"bssid", bssid},
		{"driver", "nl80211"},
		{"enabled", Get(s, "unblock", "yes")},
		{"ssid", Get(s, "ssid", "Cairnbox")},
		{"display_ssid", YesWhen(s, "ignore_broadcast_ssid", "0", "0")},
		{"mode", "gn"},
		{"bandwidth", "20_40MHZ"},
		{"channel", Get(s, "channel", "6")},
		{"tx_power", "high"},
		{"max_num_client", "256"},
		{"wmm_enabled", "yes"},
		{"schedule_enabled", YesWhen(s, "wifi_sched_enabled", "0", "1")},
		{"is_pci_interface", pci ? "yes" : "no"},
		{"schedule", Get(s, "wifi_sched", kWholeWeek)},
		{"security", main.security},
		{"encryption", main.encryption},
	};
	r.insert(r.end(), server.begin(), server.end());
	r.insert(r.end(), {
		{"password", password},
		{"guest_support", pci ? "yes" : "no"},
		{"guest_enabled", YesWhen(s, "guest_net_enable", "0", "1")},
		{"guest_ssid", Get(s, "guest_net_ssid", "CairnboxGuest")},
		{"guest_display_ssid", YesWhen(s, "guest_net_ignore_broadcast_ssid", "0", "0")},
		{"guest_bssid", old ? old : "aa:aa:aa:aa:aa:aa"},
		{"guest_max_num_client", "256"},
		{"guest_security", guest.security},
		{"guest_encryption", guest.encryption},
		{"guest_password", guestPassword},
		{"guest_allow_access_guest", YesWhen(s, "ap_isolate", "0", "0")},
		{"guest_allow_access_lan", YesWhen(s, "guest_net_lan_block", "0", "1")},
		{"guest_allow_access_http_https_only", YesWhen(s, "guest_net_internet_block", "0", "1")},
		{"guest_schedule_enabled", YesWhen(s, "guest_net_sched_enable", "0", "1")},
		{"guest_schedule", pci ? Get(s, "guest_net_sched", kWholeWeek) : kWholeWeek},
		{"mac_filter_policy", "deny"},
	});
	const std::string file = std::string(kWifiDir) + "wifi_ap_" + bssid;
	return SectionAppend(file.c_str(), "general", r) ? 0 : -1;
}

int ClientConvert(const char *name, const VLIBSZHASH *s)
{
	const char *ip = VLIBCSzHashGetValue(s, "IPADDR");
	std::string password;
	if (!Encipher(Get(s, "KEY", PlaceholderGet(Placeholder::Key)), password))
		return -1;
	const Record r = {
		{"netmask", Get(s, "NETMASK", "255.255.255.0")},
		{"opmode", Get(s, "MODE", "Master")},
		{"security", ClientSecurity(s)},
		{"ip", Get(s, "IPADDR", kUnset)},
		{"encryption", Get(s, "ENCRYPT", "AES")},
		{"access_time", Get(s, "ACCESS_TIME", "0")},
		{"gateway", Get(s, "GATEWAY", kUnset)},
		{"bssid", Get(s, "BSSID", name)},
		{"channel", "0"},
		{"hwmode", "bgn"},
		{"essid", Get(s, "ESSID", "Cairnbox")},
		{"user", Get(s, "USER", "user")},
		{"password", password},
		{"is_dhcp", !ip || std::strcmp(ip, "DHCP") == 0 ? "yes" : "no"},
	};
	return SectionAppend(kClientFile, name, r) ? 0 : -1;
}

// Converts every section of an old file in turn: -1 when it has none, or at the first section
// that cannot be read or converted.
int EachSection(const char *path, int (*convert)(const char *name, const VLIBSZHASH *section))
{
	const List names = Sections(path);
	if (!names)
		return -1;
	for (int i = 0; i < names->nItem; i++) {
		const char *name = VLIBCSzListGet(names.get(), i);
		const Hash s = Section(path, name);
		if (!s || convert(name, s.get()) != 0)
			return -1;
	}
	return 0;
}

} // namespace

int UpdateNetTopology()
{
	return vexo::guard(-1, [] {
		char topology[64];
		const auto current = [&] {
			return VLIBCFileGetKeyValue(kInfo, "net_topology", topology, sizeof topology, 0) > 0
				       ? std::string(topology)
				       : std::string();
		};
		if (PciWifi()) {
			for (auto [from, to] : {std::pair{"sta", "client"}, std::pair{"ap", "bridge"}})
				if (current() == from && VLIBCINFOSetKeyValue("net_topology", to) != 0)
					return -1;
			return 0;
		}
		if (::access(kWirelessInfo, F_OK) != 0 || ::access(kApConf, F_OK) != 0)
			return 0;
		// The old router models: the topology follows whether the model's radio was on.
		const std::string product = Product();
		if (product.empty())
			return -1;
		const Hash radio = Section(kApConf, product.c_str());
		if (!radio || VLIBCSzHashPairCount(radio.get()) <= 0)
			return -1;
		const char *topology_word = Get(radio.get(), "enable", "no") == "yes" ? "router" : "client";
		return VLIBCINFOSetKeyValue("net_topology", topology_word) == 0 ? 0 : -1;
	});
}

int ConvertWifiClientConf()
{
	return vexo::guard(-1, [] { return EachSection(kClientConf, ClientConvert); });
}

int ConvertWifiApConf()
{
	return vexo::guard(-1, [] { return EachSection(kApConf, ApConvert); });
}

int UpdateWirelessConf()
{
	return vexo::guard(-1, [] {
		for (const char *old : {"/etc/hostapd/mac_filter/mf.conf", "/etc/hostapd/mac_filter/mf.info",
					"/etc/parental/timectrl.conf", "/etc/parental/timectrl.info",
					"/etc/sysconfig/network-scripts/ifcfg-wlan0", "/etc/sysconfig/network-scripts/ifcfg-lbr0",
					"/etc/sysconfig/network-scripts/ifcfg-br0", "/etc/sysconfig/network-scripts/ifcfg-gbr",
					"/etc/sysconfig/network-scripts/ifcfg-gwlan", "/etc/dhcpd/dhcpd-gbr-gbr.conf",
					"/etc/dhcpd/dhcpd-gbr-gbr.info", "/etc/dhcpd/dhcpd-lbr0-lbr0.conf",
					"/etc/dhcpd/dhcpd-lbr0-lbr0.info"})
			::unlink(old);
		if (UpdateNetTopology() != 0) {
			VLOG_ERR("Failed to read topology");
			return -1;
		}
		::mkdir(kWifiDir, 0755);
		// Each old file goes once its records are all in the wifi folder.
		if (::access(kClientConf, F_OK) == 0) {
			if (ConvertWifiClientConf() != 0) {
				VLOG_ERR("Failed to read client record");
				return -1;
			}
			::unlink(kClientConf);
		}
		if (::access(kApConf, F_OK) == 0) {
			if (ConvertWifiApConf() != 0) {
				VLOG_ERR("Failed to read ap record");
				return -1;
			}
			::unlink(kApConf);
		}
		return 0;
	});
}
