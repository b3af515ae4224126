#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "service_conf_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexocore/szhash.h"
#include "vexocore/szlist.h"
#include "vexosdk/firewall.h"
#include "vexosdk/net.h"

namespace {

using vexo::service::Releaser;
using Words = std::vector<std::string>;
using RangePtr = std::unique_ptr<VLIB_PORT_RANGE, Releaser<VLIBPortRangeDestory>>;
using FwPtr = std::unique_ptr<VEXO_FW_SERVICE, Releaser<VEXOFwServiceListFree>>;

constexpr const char *kInfo = "/etc/vexoinfo.conf";
constexpr int kErrFwEnum = 0x9900;

bool holds(const Words &words, const std::string &word)
{
	return std::find(words.begin(), words.end(), word) != words.end();
}

RangePtr new_range()
{
	RangePtr range(VLIBPortRangeCreate());
	if (!range)
		VLOG_ERR("Failed to VLIBPortRangeCreate()");
	return range;
}

// The port-forward rules of the other services against the request. 1, 0, -1.
int forward_rules(const Words &skip, const Words &ports, VEXO_SERVICE_CONF_PORT **conflicts)
{
	const char *file = VEXOPortFwdRulePathGet();
	if (::access(file, F_OK) != 0)
		return 0;
	vexo::service::ListPtr sections = vexo::service::new_list();
	if (vexo::service::fill(sections, [&](auto **pp) { return VLIBCFileEnumSection(file, pp); }) < 0)
		return -1;
	int found = 0;
	for (int i = 0; i < sections->nItem; i++) {
		const char *name = VLIBCSzListGet(sections.get(), i);
		vexo::service::HashPtr keys = vexo::service::new_hash();
		if (vexo::service::fill(keys, [&](auto **pp) { return VLIBCFileGetSection(file, name, pp); }) <= 0) {
			VLOG_ERR("Section not found or failed to get section(%s) from %s", name, file);
			return -1;
		}
		auto value = [&](const char *key) { return VLIBCSzHashGetValue(keys.get(), key); };
		const char *id = value("service_id");
		if (id && holds(skip, id))
			continue;
		const char *sPort = value("s_port"), *rPort = value("r_port");
		if (!value("protocol name") || !sPort || !rPort) {
			VERR(VLIBC_ERR_NOT_FOUND);
			VLOG_ERR("port-forward rule [%s] of %s is incomplete" VERR_FMT, name, file, VERR_ARGS);
			return -1;
		}
		for (const char *text : {sPort, rPort}) {
			const int rc = vexo::service::push_overlaps(ports, text, conflicts);
			if (rc < 0)
				return -1;
			found |= rc;
		}
	}
	return found;
}

// The destination ports of the other firewall services of the protocols. 1, 0, -1.
int firewall_services(const Words &skip, const Words &ports, const char *protocols, VEXO_SERVICE_CONF_PORT **conflicts)
{
	VEXO_FW_SERVICE *raw = nullptr;
	const int n = VEXOFwServiceEnum(&raw);
	FwPtr services(raw);
	if (n < 0) {
		VLOG_ERR("Failed to enumerate services" VERR_FMT, VERR_ARGS);
		return -1;
	}
	const int mask = VEXOServiceConfProtocolGet(protocols);
	if (mask < 0)
		return -1;
	int found = 0;
	for (const VEXO_FW_SERVICE *s = services.get(); s; s = s->next) {
		if (holds(skip, s->id) || !(s->dst.protocol & mask) || !s->dst.pList)
			continue;
		for (int i = 0; i < s->dst.pList->nItem; i++) {
			const int rc = vexo::service::push_overlaps(ports, VLIBCSzListGet(s->dst.pList, i), conflicts);
			if (rc < 0)
				return -1;
			found |= rc;
		}
	}
	return found;
}

// One key of the settings: true with has false when it is absent, false when it cannot be read.
bool info_value(const char *key, std::string &value, bool &has)
{
	char buf[64] = "";
	// No settings file holds no keys.
	if (::access(kInfo, F_OK) != 0) {
		has = false;
		value.clear();
		return true;
	}
	const int rc = VLIBCFileGetKeyValue(kInfo, key, buf, sizeof buf, 0);
	has = rc > 0;
	value = buf;
	if (rc < 0) {
		VLOG_ERR("Failed to get [%s] info from [%s].", key, kInfo);
		return false;
	}
	return true;
}

// The system port keys with the service ids that leave each out.
constexpr struct {
	const char *key;
	const char *skippedBy[2];
} kPortKeys[] = {{"ftpport", {"ftp"}},
		 {"ftplowport", {"ftp"}}, // with "ftphighport", one range
		 {"httpport", {"http_extra", "http"}},
		 {"admin_port", {"admweb"}},
		 {"secure_admin_port", {"admweb_https"}},
		 {"WebDavPort", {"webdav_http"}},
		 {"secure_WebDavPort", {"webdavs_https"}},
		 {"syslogport", {"syslog_server"}}};

bool add_port_key(const char *key, VLIB_PORT_RANGE *range)
{
	std::string low, high;
	bool hasLow = false, hasHigh = true;
	if (!info_value(key, low, hasLow))
		return false;
	const bool ftpRange = std::strcmp(key, "ftplowport") == 0;
	if (ftpRange && !info_value("ftphighport", high, hasHigh))
		return false;
	if (!hasLow || !hasHigh)
		return true;
	if (!VEXOServiceConfPortNumberCheck(low.c_str()) || (ftpRange && !VEXOServiceConfPortNumberCheck(high.c_str())))
		return false;
	VEXO_SERVICE_CONF_PORT entry{0, ftpRange, 0, std::atoi(low.c_str()), ftpRange ? std::atoi(high.c_str()) : 0,
				     nullptr};
	return VLIBPortRangeAdd(range, &entry) == 0;
}

// The system port keys: the conflict list becomes the merged ranges of what it held and the
// requested ports the keys use. 1, 0, -1.
int settings(const Words &skip, const char *ports, VEXO_SERVICE_CONF_PORT **conflicts)
{
	RangePtr keys = new_range();
	if (!keys)
		return -1;
	for (auto &row : kPortKeys) {
		if (holds(skip, row.skippedBy[0]) || (row.skippedBy[1] && holds(skip, row.skippedBy[1])))
			continue;
		if (!add_port_key(row.key, keys.get())) {
			VLOG_ERR("Failed to GetServicePort(), service = [%s]", row.skippedBy[0]);
			VLOG_ERR("Failed to GetAllNonSkipServicePort()");
			return -1;
		}
	}
	RangePtr asked = new_range(), taken = new_range();
	if (!asked || !taken)
		return -1;
	if (VLIBPortRangeImport(asked.get(), ports) != 0) {
		VLOG_ERR("Failed to VLIBPortRangeImport().");
		return -1;
	}
	if (VLIBPortRangeOverlap(asked.get(), keys.get(), taken.get()) != 0) {
		VLOG_ERR("Failed to VLIBPortRangeOverlap()");
		return -1;
	}
	if (*conflicts) {
		RangePtr earlier = new_range();
		if (!earlier)
			return -1;
		for (VEXO_SERVICE_CONF_PORT *p = *conflicts; p; p = p->next) {
			VEXO_SERVICE_CONF_PORT entry{0, p->isRange, 0, p->from, p->to, nullptr};
			if (VLIBPortRangeAdd(earlier.get(), &entry) != 0)
				return -1;
		}
		if (VLIBPortRangeJoin(taken.get(), earlier.get()) != 0) {
			VLOG_ERR("Failed to VLIBPortRangeJoin()");
			return -1;
		}
	}
	VEXOServiceConfPortsFree(*conflicts);
	*conflicts = taken->head;
	taken->head = nullptr;
	return taken->count != 0;
}

// "maxvhost" of the settings: 30 unless set, 1..100.
int max_vhost()
{
	std::string value;
	bool has = false;
	if (!info_value("maxvhost", value, has))
		return -1;
	const int n = has ? std::atoi(value.c_str()) : 30;
	if (n < 1 || n > 100) {
		VERR(VLIBC_ERR_BAD_PARAM);
		VLOG_ERR("wrong max vhost num: %d", n);
		return -1;
	}
	return n;
}

// Clears from used the ports from a to b; "b-a" with b above a strikes only a.
void strike(std::vector<int> &used, int a, int b)
{
	for (int &port : used)
		if (port == b || (port >= a && port <= b))
			port = 0;
}

// Strikes from used (the ports in use from lo to hi of one protocol, bit) those of the skipped
// ids: the Listen ports of the virtual-host kind an id names, and the ports of its firewall
// service. 1 when a Listen port of a kind not skipped lies in the range, -1 on failure, else 0.
int strike_skipped(const Words &skip, VEXO_FW_SERVICE *services, int bit, int maxHosts, int lo, int hi,
		   std::vector<int> &used)
{
	static const struct {
		const char *path;
		const char *ids[2]; // the skipped ids whose Listen ports these are
	} hostFiles[] = {{VEXO_VHOST_HTTP_PATH, {"http", "http_extra"}}, {VEXO_VHOST_HTTPS_PATH, {"https"}}};
	for (const std::string &id : skip) {
		for (auto &file : hostFiles) {
			std::vector<int> listen(static_cast<size_t>(maxHosts));
			const int nListen = VEXOVHostPortGet(file.path, listen.data(), maxHosts);
			if (nListen < 0)
				return -1;
			const bool own = id == file.ids[0] || (file.ids[1] && id == file.ids[1]);
			for (int i = 0; i < nListen; i++) {
				if (own)
					strike(used, listen[i], listen[i]);
				else if (listen[i] >= lo && listen[i] <= hi)
					return 1;
			}
		}
		const VEXO_FW_SERVICE *svc = VEXOFwServiceFind(services, id.c_str());
		if (!svc || !(svc->dst.protocol & bit) || !svc->dst.pList)
			continue;
		for (int i = 0; i < svc->dst.pList->nItem; i++) {
			const char *text = VLIBCSzListGet(svc->dst.pList, i);
			std::unique_ptr<char, vexo::service::FreeDeleter> copy(::strdup(text));
			if (!copy) {
				VERR(VLIBC_ERR_NO_MEMORY);
				VLOG_ERR("strdup fail for %s" VERR_FMT, text, VERR_ARGS);
				return -1;
			}
			// Read as written: "b-a" with b above a strikes only a.
			const char *dash = std::strchr(copy.get(), '-');
			const int a = std::atoi(copy.get());
			strike(used, a, dash ? std::atoi(dash + 1) : a);
		}
	}
	return 0;
}

// The ports in use of the requested entries, less those of the skipped services and, for the
// skipped ids that name a virtual-host kind, its Listen ports. 1, 0, -1.
int ports_in_use(const Words &skip, const Words &ports, const Words &protocols)
{
	VEXO_FW_SERVICE *raw = nullptr;
	const int n = VEXOFwServiceEnum(&raw);
	FwPtr services(raw);
	if (n < 0) {
		VERR(kErrFwEnum);
		VLOG_ERR("Failed to enumerate services" VERR_FMT, VERR_ARGS);
		return -1;
	}
	const int maxHosts = skip.empty() ? 30 : max_vhost();
	if (maxHosts < 0)
		return -1;
	const struct {
		const char *name;
		int kernel; // VEXONetGetPortUsedInRange's TCP flag
		int bit;
	} kinds[] = {{"tcp", 1, VEXO_SERVICE_PROTO_TCP}, {"udp", 0, VEXO_SERVICE_PROTO_UDP}};
	for (const std::string &word : ports) {
		const size_t colon = word.find(':');
		int lo = std::atoi(word.c_str());
		int hi = colon == std::string::npos ? lo : std::atoi(word.c_str() + colon + 1);
		if (lo == 0 && hi == 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			VLOG_ERR("Invalid Argument!!");
			return -1;
		}
		// A range given backwards holds the same ports.
		if (hi < lo)
			std::swap(lo, hi);
		for (auto &kind : kinds) {
			if (!holds(protocols, kind.name))
				continue;
			std::vector<int> used(static_cast<size_t>(hi - lo + 1));
			int count = static_cast<int>(used.size());
			if (VEXONetGetPortUsedInRange(used.data(), &count, lo, hi, kind.kernel) != 0)
				count = 0;
			used.resize(static_cast<size_t>(count));
			const int r = strike_skipped(skip, services.get(), kind.bit, maxHosts, lo, hi, used);
			if (r != 0)
				return r;
			if (std::any_of(used.begin(), used.end(), [](int port) { return port != 0; }))
				return 1;
		}
	}
	return 0;
}

} // namespace

extern "C" int VLIBIsPortConflict(const char *szSkip, const char *szPorts, const char *szProtocols, int mask,
				  VEXO_SERVICE_CONF_PORT **ppConflict)
{
	return vexo::guard(-1, [&] {
		if (!szSkip || !szPorts || !szProtocols || !ppConflict || mask < 1 || mask > 31) {
			VERR(VLIBC_ERR_BAD_PARAM);
			VLOG_ERR("Invalid Argument!!");
			return -1;
		}
		const Words skip = vexo::service::split_words(szSkip), ports = vexo::service::split_words(szPorts);
		Words protocols = vexo::service::split_words(szProtocols);
		for (std::string &p : protocols)
			std::transform(p.begin(), p.end(), p.begin(), [](unsigned char c) { return std::tolower(c); });
		// Port 412 is always held by the system.
		bool conflict = holds(ports, "412");
		auto step = [&](int rc) {
			conflict = conflict || rc == 1;
			return rc >= 0;
		};
		if ((mask & VLIB_PORT_CHECK_FORWARD) && !step(forward_rules(skip, ports, ppConflict)))
			return -1;
		if ((mask & VLIB_PORT_CHECK_FIREWALL) && !step(firewall_services(skip, ports, szProtocols, ppConflict)))
			return -1;
		if ((mask & VLIB_PORT_CHECK_SETTINGS) && !step(settings(skip, szPorts, ppConflict)))
			return -1;
		if ((mask & VLIB_PORT_CHECK_IN_USE) && !step(ports_in_use(skip, ports, protocols)))
			return -1;
		return conflict ? 1 : 0;
	});
}
