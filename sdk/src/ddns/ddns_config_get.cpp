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

} // namespace

extern "C" int VEXODDNSConfigGet(const char *szProvider, VEXO_DDNS_CONF *pConf)
{
	const char *const func = __func__;
	return vexo::guard(-1, [&] {
		if (!szProvider || !pConf) {
			VLIBCErrSet(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		const char *file = std::strcmp(szProvider, VEXO_DDNS_TMP_SECTION) == 0 ? VEXO_DDNS_TMP_FILE : VEXO_DDNS_CONF_FILE;
		VLIBSZHASH *raw = VLIBCSzHashAlloc(1024);
		if (!raw) {
			VLOG_TEXT(LOG_ERR, "%s(%s:%d): Failed to allocate hash for %s in %s\n", func, VEXO_SRC_FILE, __LINE__,
				  szProvider, file);
			return -1;
		}
		const int pairs = VLIBCFileGetSection(file, szProvider, &raw);
		std::unique_ptr<VLIBSZHASH, decltype(&VLIBCSzHashFree)> section(raw, VLIBCSzHashFree);
		if (pairs < 0) {
			VLOG_TEXT(LOG_ERR, "%s(%s:%d): Failed to get section %s from %s\n", func, VEXO_SRC_FILE, __LINE__, szProvider,
				  file);
			return -1;
		}
		if (pairs == 0)
			return 0;
		auto get = [&](const char *key) -> const char * { return VLIBCSzHashGetValue(section.get(), key); };
		// The required keys: a provider without one of them is reported, and left as it is.
		auto required = [&](const char *key, int line) -> const char * {
			const char *v = get(key);
			if (!v || !*v)
				VLOG_TEXT(LOG_ERR, "%s(%s:%d): Get %s[%s] = NULL\n", func, VEXO_SRC_FILE, line, szProvider, key);
			return v && *v ? v : nullptr;
		};

		VEXO_DDNS_CONF conf{};
		if (const char *service = get("service")) {
			put(conf.szEnable, service);
		} else {
			const bool on = key_or("/etc/vexoinfo.conf", "ddns_update", "") == "yes" &&
					key_or("/etc/vexoinfo.conf", "ddns_select", "") == szProvider;
			put(conf.szEnable, on ? "true" : "false");
		}
		const char *provider = get("provider");
		put(conf.szProvider, provider ? provider : szProvider);
		const char *host = required("hostname", __LINE__);
		const char *user = required("username", __LINE__);
		const char *pass = required("passwd", __LINE__);
		if (!host || !user || !pass)
			return -1;
		put(conf.szHostname, host);
		put(conf.szUsername, user);
		std::string plain(3 * ((std::strlen(pass) + 3) / 4) + 1, '\0');
		if (!VLIBCryptSzDecrypt(pass, plain.data(), static_cast<int>(plain.size())) ||
		    std::strlen(plain.c_str()) >= sizeof conf.szPassword) {
			VLOG_TEXT(LOG_ERR, "%s(%s:%d): Failed to decrypt %s[%s], error: %d!!\n", func, VEXO_SRC_FILE, __LINE__,
				  szProvider, "passwd", VLIBCErrGet());
			return -1;
		}
		put(conf.szPassword, plain.c_str());
		const char *net = get("net");
		put(conf.szNet, net ? net : "DEFAULT");

		char v4[16], v6[40];
		VEXODDNSIpGet("IPv4", v4, sizeof v4);
		VEXODDNSIpGet("IPv6", v6, sizeof v6);
		const char *ip = get("ip");
		const char *ip6 = get("ipv6");
		const std::string manual4 = ip ? ip : "0.0.0.0", manual6 = ip6 ? ip6 : "0:0:0:0:0:0:0:0";
		const std::string mode = conf.szNet;
		put(conf.szIP, mode == "MANUAL" || mode == "MANUAL_V4" ? manual4 : std::string(v4));
		put(conf.szIPv6, mode == "MANUAL" || mode == "MANUAL_V6" ? manual6 : std::string(v6));

		const char *heartbeat = required("enable_heartbeat", __LINE__);
		if (!heartbeat)
			return -1;
		put(conf.szHeartbeat, heartbeat);
		put(conf.szLastUpdated, key_or(VEXO_DDNS_LASTUPDATED_FILE, szProvider, "-"));
		put(conf.szStatus, key_or(VEXO_DDNS_STATUS_FILE, szProvider, "-"));
		*pConf = conf;
		return 1;
	});
}
