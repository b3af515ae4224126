// The WebDAV server of the configuration backup: its HTTP and HTTPS services and ports, its
// flags and the WebDAV bandwidth limit.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "service/config_kv.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_netservice.h"
#include "vexocore/file.h"
#include "vexocore/info.h"
#include "vexoos/bandwidth.h"
#include "vexoos/netservice.h"
#include "vexosdk/log.h"
#include "vexosdk/service.h"
#include "service_record.hpp"

namespace kv = vexo::confbkp::kv;

namespace {

constexpr const char kInfo[] = "/etc/vexoinfo.conf";

// The value of a key of the appliance's settings ("" when missing); false when unreadable.
bool info_get(const char *key, std::string &out)
{
	char value[64] = "";
	// Only a negative result is a failure. A zero leaves the text empty, which the flags below
	// treat as off because it is not "yes". On failure out keeps its old value.
	if (VLIBCFileGetKeyValue(kInfo, key, value, sizeof value, 0) < 0)
		return false;
	out = value;
	return true;
}

// Negative means the check failed, zero that the backup has no WebDAV settings. The import and the
// port reader both ask this first, since a query without rows would give a record of zeros that
// looks like everything switched off.
int has_rows(VEXO_CONFBKP *pConfbkp)
{
	return VEXOConfbkpServIsBkpCheck(pConfbkp, "confbkp_config_tb", "WebDAV_");
}

// Sets the run key of one of the two services (plain and secure) when the backup differs.
bool service_restore(const char *service, int backedUp)
{
	// Both sides become a bool before they are compared. A live state other than 1 counts as off,
	// and a backed up value other than 0 counts as on. With 1 and 1 nothing is set; with 1 and 0
	// the service gets the disable key.
	if ((kv::service_enabled(service) == 1) == (backedUp != 0))
		return true;
	if (VLIBServicecfgRunKeySet(service, backedUp ? VEXO_SERVICE_RUNKEY_ENABLE : VEXO_SERVICE_RUNKEY_DISABLE) != 0) {
		CONFBKP_ERR("Failed to set WebDAV Runkey.");
		return false;
	}
	return true;
}

// Sets one of the two port keys when the backup has a port there and it differs, then reloads
// the firewall rules.
bool port_restore(const char *key, int port)
{
	// The query starts from a zeroed record, so 0 is what a missing row leaves. The system then
	// keeps the port it has.
	if (port == 0)
		return true;
	std::string live;
	if (!info_get(key, live)) {
		if (std::strcmp(key, "WebDavPort") == 0)
			CONFBKP_ERR("Failed to get runWebDav info.");
		else
			CONFBKP_ERR("Failed to get %s info.", key);
		return false;
	}
	// The live port is text, so the comparison is made on text: 5005 becomes "5005", and when the
	// key already holds that, neither the key nor the firewall is touched.
	const std::string text = std::to_string(port);
	if (text == live)
		return true;
	if (VLIBCINFOSetKeyValue(key, text.c_str()) != 0) {
		CONFBKP_ERR("Failed to set %s in vexoinfo.conf.", key);
		return false;
	}
	// Reached only after a port has really changed. If the reload fails, the step reports failure
	// with the new port already stored.
	if (VEXOFwRuleHup() < 0) {
		CONFBKP_ERR("Failed to reload firewall rules.");
		return false;
	}
	return true;
}

// Restores one "yes" or "no" key and logs the change. onEvent and offEvent are the ids for
// switching on and off, in that order; swapping them would log the opposite of what happened.
bool flag_restore(VEXO_CONFBKP *pConfbkp, const char *key, int backedUp, unsigned onEvent, unsigned offEvent)
{
	std::string live;
	if (!info_get(key, live)) {
		CONFBKP_ERR("Failed to get %s info.", key);
		return false;
	}
	// A missing key reads as "" and so as off. If the backup has the flag off as well, the key is
	// not created and no event is logged.
	if ((live == "yes") == (backedUp != 0))
		return true;
	if (VLIBCINFOSetKeyValue(key, kv::yes_no(backedUp)) != 0) {
		CONFBKP_ERR("Failed to set %s in vexoinfo.conf.", key);
		return false;
	}
	// The event names the user who runs the restore; the log gets an empty word when there is
	// none.
	const char *user = ConfBkpOpUserGet(pConfbkp);
	VEXOLogSet1(2, 1, backedUp ? onEvent : offEvent, user ? user : "", "", "", "");
	return true;
}

// Runs the steps in a fixed order and stops at the first failure, without undoing the earlier
// ones. Running it again passes over services, ports and flags that already match, so only the
// rest is changed; the bandwidth limit is written each time.
int webdav_import(VEXO_CONFBKP *pConfbkp, const CONFBKP_WEBDAV &d)
{
	if (!service_restore("webdav-httpd-pure", d.isEnableWebDAV)) {
		CONFBKP_ERR("WebDAVRestore() Failed!");
		return -1;
	}
	if (!port_restore("WebDavPort", d.port)) {
		CONFBKP_ERR("WebDAVPortRestore() Failed!");
		return -1;
	}
	if (!service_restore("webdav-httpd-ssl", d.isEnableHttps)) {
		CONFBKP_ERR("WebDAVHttpsRestore() Failed!");
		return -1;
	}
	if (!port_restore("secure_WebDavPort", d.httpsPort)) {
		CONFBKP_ERR("WebDAVHttpsPortRestore() Failed!");
		return -1;
	}
	// The key, the field and the two event ids belong together in each of these four calls, so a
	// new flag needs its own pair of ids.
	if (!flag_restore(pConfbkp, "webdavxferlog", d.isEnableLog, 0x11B00870, 0x11B00871)) {
		CONFBKP_ERR("WebDAVLogRestore() Failed!");
		return -1;
	}
	if (!flag_restore(pConfbkp, "webdavdepthinfinity", d.isEnableDepthInfinity, 0x11B0087A, 0x11B0087B)) {
		CONFBKP_ERR("WebDAVDepthInfinityRestore() Failed!");
		return -1;
	}
	if (!flag_restore(pConfbkp, "webdavanonymouslogin", d.isEnableAnon, 0x11B00876, 0x11B00877)) {
		CONFBKP_ERR("WebDAVAnonRestore() Failed!");
		return -1;
	}
	if (!flag_restore(pConfbkp, "runCalDav", d.isEnableCalDav, 0x11B00878, 0x11B00879)) {
		CONFBKP_ERR("CalDAVRestore() Failed!");
		return -1;
	}
	// The whole structure is read first and only the switch and the plan are replaced. Writing a
	// fresh structure instead would reset its other fields to zero.
	VEXO_BANDWIDTH_GLOBAL bw{};
	if (VEXOBandwidthGlobalConfGet(VEXO_BANDWIDTH_WEBDAV, &bw) < 0) {
		CONFBKP_ERR("VEXOBandwidthGlobalConfGet fail");
		CONFBKP_ERR("BandwidthRestore() Failed!");
		return -1;
	}
	bw.isEnabled = d.isEnableBandwidth;
	// The plan is an array inside the structure, so its size goes along to bound the copy.
	kv::set_field(bw.szPlan, sizeof bw.szPlan, d.szBandwidthPlan);
	if (VEXOBandwidthGlobalConfSet(&bw) < 0) {
		CONFBKP_ERR("VEXOBandwidthGlobalConfSet fail");
		CONFBKP_ERR("BandwidthRestore() Failed!");
		return -1;
	}
	return 0;
}

} // namespace

// Fills the record from the "WebDAV_" rows. Its texts are arrays inside the record, so there is
// nothing to free, and the callers below pass kNoDestroy.
extern "C" int VEXOConfbkpWebDAVQuery(VEXO_CONFBKP *pConfbkp, CONFBKP_WEBDAV *pWebDAV)
{
	if (kv::bad_args(pConfbkp, pWebDAV))
		return -1;
	return vexo::guard(-1, [&] {
		*pWebDAV = CONFBKP_WEBDAV{};
		CONFBKP_WEBDAV &d = *pWebDAV;
		// Pairs each number's key with its field in the record. A new numeric setting needs a row
		// here and one under the same key in the export.
		const struct {
			const char *key;
			int *field;
		} ints[] = {{"WebDAV_isEnableWebDAV", &d.isEnableWebDAV},
			    {"WebDAV_port", &d.port},
			    {"WebDAV_isEnableHttps", &d.isEnableHttps},
			    {"WebDAV_httpsPort", &d.httpsPort},
			    {"WebDAV_isEnableLog", &d.isEnableLog},
			    {"WebDAV_isEnableAnon", &d.isEnableAnon},
			    {"WebDAV_isEnableCalDav", &d.isEnableCalDav},
			    {"WebDAV_isEnableDepthInfinity", &d.isEnableDepthInfinity},
			    {"WebDAV_isEnableBandwidth", &d.isEnableBandwidth}};
		// A key that is neither the plan nor in the table is passed over, so an unknown row does
		// not fail the query.
		return kv::query(pConfbkp, "WebDAV_", kv::BadRow::Plain, [&](const std::string &key, const char *value) {
			if (key == "WebDAV_szBandwidthPlan")
				kv::set_field(d.szBandwidthPlan, sizeof d.szBandwidthPlan, value);
			else
				for (const auto &i : ints)
					if (key == i.key)
						*i.field = kv::to_int(value);
		});
	});
}

extern "C" int VEXOConfbkpWebDAVExport(VEXO_CONFBKP *pConfbkp)
{
	if (kv::bad_args(pConfbkp, pConfbkp ? pConfbkp->pDb : nullptr))
		return -1;
	return vexo::guard(-1, [&] {
		std::string port, httpsPort, log, anon, depth, caldav;
		const struct {
			const char *key;
			std::string *out;
		} keys[] = {{"WebDavPort", &port},		{"secure_WebDavPort", &httpsPort},
			    {"webdavxferlog", &log},		{"webdavanonymouslogin", &anon},
			    {"webdavdepthinfinity", &depth},	{"runCalDav", &caldav}};
		// All keys are read before anything is inserted, so one unreadable setting ends the export
		// with no WebDAV row written.
		for (const auto &k : keys)
			if (!info_get(k.key, *k.out)) {
				CONFBKP_ERR("Failed to get %s info.", k.key);
				return -1;
			}
		VEXO_BANDWIDTH_GLOBAL bw{};
		if (VEXOBandwidthGlobalConfGet(VEXO_BANDWIDTH_WEBDAV, &bw) < 0) {
			CONFBKP_ERR("VEXOBandwidthGlobalConfGet failed for FTP");
			return -1;
		}
		// Switches are stored as 1 or 0 whatever the live form is, a run key or "yes". The ports
		// are stored even while their service is off, so the import can restore them too.
		if (kv::insert(pConfbkp, {{"WebDAV_isEnableWebDAV", kv::service_enabled("webdav-httpd-pure") == 1 ? 1 : 0},
					  {"WebDAV_port", kv::to_int(port.c_str())},
					  {"WebDAV_isEnableHttps", kv::service_enabled("webdav-httpd-ssl") == 1 ? 1 : 0},
					  {"WebDAV_httpsPort", kv::to_int(httpsPort.c_str())},
					  {"WebDAV_isEnableLog", log == "yes" ? 1 : 0},
					  {"WebDAV_isEnableAnon", anon == "yes" ? 1 : 0},
					  {"WebDAV_isEnableDepthInfinity", depth == "yes" ? 1 : 0},
					  {"WebDAV_isEnableCalDav", caldav == "yes" ? 1 : 0},
					  {"WebDAV_isEnableBandwidth", bw.isEnabled},
					  {"WebDAV_szBandwidthPlan", bw.szPlan}}) != 0) {
			CONFBKP_ERR("WebDAV DB insert failed!");
			return -1;
		}
		return 0;
	});
}

extern "C" int VEXOConfbkpWebDAVImport(VEXO_CONFBKP *pConfbkp)
{
	if (kv::bad_args(pConfbkp, pConfbkp ? pConfbkp->pDb : nullptr))
		return -1;
	return vexo::guard(-1, [&] {
		const int rows = has_rows(pConfbkp);
		if (rows < 0)
			return -1;
		// A backup without WebDAV settings is a success that changes nothing. Going on with a
		// zeroed record would disable both services and all the flags.
		if (rows == 0)
			return 0;
		return CONFBKP_ON_RECORD(pConfbkp, VEXOConfbkpWebDAVQuery, kv::kNoDestroy<CONFBKP_WEBDAV>,
					 "Failed to VEXOConfbkpWebDAVQuery!", nullptr,
					 [&](const CONFBKP_WEBDAV &d) { return webdav_import(pConfbkp, d); });
	});
}

extern "C" int VEXOConfbkpWebDAVPortGet(VEXO_CONFBKP *pConfbkp, CONFBKP_PORT **ppList)
{
	VCHECK_ARG(pConfbkp != nullptr && ppList != nullptr, -1);
	return vexo::guard(-1, [&] {
		const int rows = has_rows(pConfbkp);
		// No rows gives 0 with the list untouched; a failed check passes its negative result on.
		if (rows <= 0)
			return rows;
		return CONFBKP_ON_RECORD(pConfbkp, VEXOConfbkpWebDAVQuery, kv::kNoDestroy<CONFBKP_WEBDAV>,
					 "Failed to VEXOConfbkpWebDAVQuery!", nullptr,
					 [&](const CONFBKP_WEBDAV &d) {
						 // Only the port of an enabled service is listed. With HTTP on and HTTPS
						 // off, the list gets d.port alone, even if the backup also holds an HTTPS
						 // port.
						 if (d.isEnableWebDAV && ConfbkpPortSet(ppList, d.port, "webdav_http") != 0)
							 return -1;
						 if (d.isEnableHttps && ConfbkpPortSet(ppList, d.httpsPort, "webdavs_https") != 0)
							 return -1;
						 return 0;
					 });
	});
}

namespace {

// This record also names a port reader, which the one for SNMP does not have. portReaderName
// repeats the function's name as text, so the two must be changed together.
constexpr vexo::confbkp::ConfbkpService kWebDav = {
	.key = "webdav",
	.text = "tree:leaf_webdav",
	.rank = 160,
	.exportFn = VEXOConfbkpWebDAVExport,
	.importFn = VEXOConfbkpWebDAVImport,
	.logEvent = 0x12100120,
	.importRank = 130,
	.tree = vexo::confbkp::TreeGroup::Data,
	.list = VEXO::Backup::VEXOConfbkpWebDAVList,
	.portRank = 20,
	.portReader = VEXOConfbkpWebDAVPortGet,
	.portReaderName = "VEXOConfbkpWebDAVPortGet",
};
CONFBKP_SERVICE(kWebDav);

} // namespace
