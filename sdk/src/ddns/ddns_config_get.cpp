#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "vexo/guard.hpp"
#include "vexocore/cipher.h"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/szhash.h"
#include "vexosdk/ddns.h"

namespace {

template <size_t N> void put(char (&field)[N], const std::string &value)
{
	std::snprintf(field, N, "%s", value.c_str());
}

std::string key_or(const char *file, const char *key, const char *fallback)
{
	char v[128] = "";
	return VLIBCFileGetKeyValue(file, key, v, sizeof v, 0) > 0 ? std::string(v) : std::string(fallback);
}

// Log lines name the public function, as they did when all of this was its body.
constexpr const char *kFunc = "VEXODDNSConfigGet";

using SectionPtr = std::unique_ptr<VLIBSZHASH, decltype(&VLIBCSzHashFree)>;

// One provider's section of the settings file.
struct Section {
	SectionPtr hash;
	const char *provider;

	const char *get(const char *key) const { return VLIBCSzHashGetValue(hash.get(), key); }

	// A required key: a provider without it is reported, and left as it is.
	const char *required(const char *key, int line) const
	{
		const char *v = get(key);
		if (!v || !*v)
			VLOG_TEXT(LOG_ERR, "%s(%s:%d): Get %s[%s] = NULL\n", kFunc, VEXO_SRC_FILE, line, provider, key);
		return v && *v ? v : nullptr;
	}
};

// Reads the provider's section into section.hash; returns its number of pairs, or -1.
int read_section(const char *file, Section &section)
{
	VLIBSZHASH *raw = VLIBCSzHashAlloc(1024);
	if (!raw) {
		VLOG_TEXT(LOG_ERR, "%s(%s:%d): Failed to allocate hash for %s in %s\n", kFunc, VEXO_SRC_FILE, __LINE__,
			  section.provider, file);
		return -1;
	}
	const int pairs = VLIBCFileGetSection(file, section.provider, &raw);
	section.hash.reset(raw);
	if (pairs < 0) {
		VLOG_TEXT(LOG_ERR, "%s(%s:%d): Failed to get section %s from %s\n", kFunc, VEXO_SRC_FILE, __LINE__,
			  section.provider, file);
		return -1;
	}
	return pairs;
}

// Whether the provider is on: its own "service" key, else the appliance's one DDNS selection.
void fill_enable(const Section &section, VEXO_DDNS_CONF &conf)
{
	if (const char *service = section.get("service")) {
		put(conf.szEnable, service);
		return;
	}
	const bool on = key_or("/etc/vexoinfo.conf", "ddns_update", "") == "yes" &&
			key_or("/etc/vexoinfo.conf", "ddns_select", "") == section.provider;
	put(conf.szEnable, on ? "true" : "false");
}

// The host name, user name and decrypted password; false when one is missing or undecryptable.
bool fill_account(const Section &section, VEXO_DDNS_CONF &conf)
{
	const char *host = section.required("hostname", __LINE__);
	const char *user = section.required("username", __LINE__);
	const char *pass = section.required("passwd", __LINE__);
	if (!host || !user || !pass)
		return false;
	put(conf.szHostname, host);
	put(conf.szUsername, user);
	std::string plain(3 * ((std::strlen(pass) + 3) / 4) + 1, '\0');
	if (!VLIBCryptSzDecrypt(pass, plain.data(), static_cast<int>(plain.size())) ||
	    std::strlen(plain.c_str()) >= sizeof conf.szPassword) {
		VLOG_TEXT(LOG_ERR, "%s(%s:%d): Failed to decrypt %s[%s], error: %d!!\n", kFunc, VEXO_SRC_FILE, __LINE__,
			  section.provider, "passwd", VLIBCErrGet());
		return false;
	}
	put(conf.szPassword, plain.c_str());
	return true;
}

// The network mode and the addresses: the manual ones in a manual mode, else the current ones.
void fill_addresses(const Section &section, VEXO_DDNS_CONF &conf)
{
	const char *net = section.get("net");
	put(conf.szNet, net ? net : "DEFAULT");

	char v4[16], v6[40];
	VEXODDNSIpGet("IPv4", v4, sizeof v4);
	VEXODDNSIpGet("IPv6", v6, sizeof v6);
	const char *ip = section.get("ip");
	const char *ip6 = section.get("ipv6");
	const std::string manual4 = ip ? ip : "0.0.0.0", manual6 = ip6 ? ip6 : "0:0:0:0:0:0:0:0";
	const std::string mode = conf.szNet;
	put(conf.szIP, mode == "MANUAL" || mode == "MANUAL_V4" ? manual4 : std::string(v4));
	put(conf.szIPv6, mode == "MANUAL" || mode == "MANUAL_V6" ? manual6 : std::string(v6));
}

} // namespace

extern "C" int VEXODDNSConfigGet(const char *szProvider, VEXO_DDNS_CONF *pConf)
{
	return vexo::guard(-1, [&] {
		if (!szProvider || !pConf) {
			VLIBCErrSet(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		const char *file = std::strcmp(szProvider, VEXO_DDNS_TMP_SECTION) == 0 ? VEXO_DDNS_TMP_FILE : VEXO_DDNS_CONF_FILE;
		Section section{SectionPtr(nullptr, VLIBCSzHashFree), szProvider};
		const int pairs = read_section(file, section);
		if (pairs <= 0)
			return pairs;

		VEXO_DDNS_CONF conf{};
		fill_enable(section, conf);
		const char *provider = section.get("provider");
		put(conf.szProvider, provider ? provider : szProvider);
		if (!fill_account(section, conf))
			return -1;
		fill_addresses(section, conf);
		const char *heartbeat = section.required("enable_heartbeat", __LINE__);
		if (!heartbeat)
			return -1;
		put(conf.szHeartbeat, heartbeat);
		put(conf.szLastUpdated, key_or(VEXO_DDNS_LASTUPDATED_FILE, szProvider, "-"));
		put(conf.szStatus, key_or(VEXO_DDNS_STATUS_FILE, szProvider, "-"));
		*pConf = conf;
		return 1;
	});
}
