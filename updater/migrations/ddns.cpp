// The dynamic DNS provider file: one section per provider account. The steps never fail the
// run: what they cannot do is logged and left for the DDNS client to report. A password never
// goes into a log line.
#include <cstdio>
#include <cstring>
#include <memory>

#include "migrations/steps.h"
#include "vexo/guard.hpp"
#include "vexocore/cipher.h"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexocore/szhash.h"
#include "vexosdk/ddns.h"

namespace {

constexpr char kDDNSConf[] = VEXO_DDNS_CONF_FILE;
// Lines of the provider file: a tab, the key, "=", the value unquoted.
constexpr char kLine[] = "\t%s=%s\n";
// The maker's own DDNS service.
constexpr char kOwnService[] = "Vexolith";
// The DNSPod account's sections: its China domain and its international one.
constexpr char kDNSPodChina[] = "dnspod.cn";
constexpr char kDNSPodIntl[] = "dnspod.com";

using HashPtr = std::unique_ptr<VLIBSZHASH, decltype(&VLIBCSzHashFree)>;
using SectionsPtr = std::unique_ptr<VEXO_DDNS_SECTION, decltype(&VEXODDNSSectionListFree)>;

// A section of the provider file read into a hash (null when there is no memory for one); its
// pair count goes to pairs (0 when the section is missing, -1 when the file cannot be read).
HashPtr SectionRead(const char *szSection, int &pairs)
{
	HashPtr hash(VLIBCSzHashAlloc(1024), VLIBCSzHashFree);
	pairs = -1;
	if (!hash)
		return hash;
	VLIBSZHASH *h = hash.release();
	pairs = VLIBCFileGetSection(kDDNSConf, szSection, &h);
	hash.reset(h);
	return hash;
}

// The provider sections as the SDK lists them (in reverse file order); null when listing
// failed, with its result in total.
SectionsPtr Sections(int &total)
{
	VEXO_DDNS_SECTION *list = nullptr;
	total = VEXODDNSEnumSection(kDDNSConf, &list);
	if (total < 0) {
		VEXODDNSSectionListFree(list);
		list = nullptr;
	}
	return SectionsPtr(list, VEXODDNSSectionListFree);
}

} // namespace

int UpdateDDNSHeartbeat()
{
	return vexo::guard(0, [] {
		int pairs;
		HashPtr hash = SectionRead(kOwnService, pairs);
		if (!hash) {
			VLOG_ERR("Out of memory");
			return 0;
		}
		if (pairs <= 0)
			return 0;
		VLIBSZHASH *h = hash.release();
		const int set = VLIBCSzHashSetValue(&h, "enable_heartbeat", "yes");
		hash.reset(h);
		if (set >= 0)
			VLIBCFileSetSection(kDDNSConf, kOwnService, nullptr, hash.get(), kLine);
		return 0;
	});
}

int UpdateDDNSConfDNSPod()
{
	return vexo::guard(0, [] {
		int china, intl;
		HashPtr chinaHash = SectionRead(kDNSPodChina, china);
		HashPtr hash = SectionRead(kDNSPodIntl, intl);
		if (!chinaHash || !hash) {
			VLOG_ERR("Out of memory");
			return 0;
		}
		if (china != 0 || intl <= 0)
			return 0;
		VLIBSZHASH *h = hash.release();
		const int set = VLIBCSzHashSetValue(&h, "provider", kDNSPodChina);
		hash.reset(h);
		if (set < 0) {
			VLOG_TEXT(LOG_ERR, "[%s (%s:%d)] Failed to set hash for name %s\n", "UpdateDDNSConfDNSPod",
				  VEXO_SRC_FILE, __LINE__, "provider");
			return 0;
		}
		// The international section goes only once the China one holds the account.
		const bool moved = VLIBCFileAddSection(kDDNSConf, kDNSPodChina, hash.get(), kLine) == 1 &&
				   VLIBCFileRemoveSection(kDDNSConf, kDNSPodIntl) >= 0;
		VLOG(LOG_INFO, "Move DDNS account to [%s]: %s", kDNSPodChina, moved ? "Success" : "Failed");
		return 0;
	});
}

int UpdateDDNSPasswd()
{
	return vexo::guard(0, [] {
		int total;
		SectionsPtr sections = Sections(total);
		for (const VEXO_DDNS_SECTION *s = sections.get(); s; s = s->pNext) {
			char passwd[173], stored[173];
			if (VLIBCFileGetSectionValue(kDDNSConf, s->szName, "passwd", passwd, sizeof passwd) < 0)
				continue;
			// A password of 130 characters or more has no stored form in 173 bytes: it stays.
			if (VLIBCryptSzEncrypt(passwd, stored, sizeof stored))
				VLIBCFileSetSectionValue(kDDNSConf, s->szName, "passwd", stored, kLine);
		}
		return 0;
	});
}

int UpdateDDNSManual()
{
	return vexo::guard(0, [] {
		int total;
		SectionsPtr sections = Sections(total);
		if (total < 0) {
			VLOG_ERR("Failed to enum DDNS Info: total = %d\n", total);
			return 0;
		}
		for (const VEXO_DDNS_SECTION *s = sections.get(); s; s = s->pNext) {
			VEXO_DDNS_CONF conf;
			std::memset(&conf, 0, sizeof conf);
			if (VEXODDNSConfigGet(s->szName, &conf) != 1) {
				VLOG_ERR("Failed to get DDNS config of [%s]", s->szName);
				break;
			}
			// The manual mode kept both addresses by hand; the present one keeps IPv4 only.
			const char *net = std::strcmp(conf.szNet, "MANUAL") == 0 ? "MANUAL_V4" : "DEFAULT";
			VLIBCFileSetSectionValue(kDDNSConf, s->szName, "net", net, kLine);
		}
		return 0;
	});
}
