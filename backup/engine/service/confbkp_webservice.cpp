// The web service of the configuration backup: the web hosting package and its virtual hosts,
// user websites, PHP options, the additional HTTP port, HTTPS, SPDY and HSTS.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "service/config_kv.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_netservice.h"
#include "vexobackup/confbkp_sql.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/info.h"
#include "vexoos/netservice.h"
#include "vexoos/web.h"
#include "vexosdk/log.h"
#include "vexosdk/service.h"
#include "service_record.hpp"

namespace kv = vexo::confbkp::kv;

namespace {

constexpr const char kInfo[] = "/etc/vexoinfo.conf";
constexpr const char kDefaults[] = "/etc.defaults/vexoinfo.conf";
constexpr const char kPhpUser[] = "/etc/php/conf.d/user-settings.ini";
// The source of the default folder list; the code here reads it but writes only to kPhpUser.
constexpr const char kPhpDefault[] = "/etc.defaults/php/conf.d/user-settings.ini";
constexpr const char kPhpIni[] = "/etc/php/php.ini";
// Gives lines such as "display_errors= On", with the blank after the equals sign.
constexpr const char kPhpFormat[] = "%s= %s\n";

// The value of key in file ("" when the key or the file is missing); false when unreadable.
bool get(const char *file, const char *key, std::string &out)
{
	// Cleared first, so a failed read never leaves an earlier value in out.
	out.clear();
	// The user's PHP settings need not exist yet, so a missing file counts as an empty value and
	// not as an error.
	if (kv::file_exists(file) != 1)
		return true;
	char value[1024] = "";
	if (VLIBCFileGetKeyValue(file, key, value, sizeof value, 0) < 0)
		return false;
	out = value;
	return true;
}

// Called once a change has succeeded, so a setting that already matched leaves no trace in the
// log. The two words carry details, such as the old and the new port.
void event(unsigned id, const char *w1 = "", const char *w2 = "")
{
	VEXOLogSet1(2, 1, id, w1, w2, "", "");
}

// A virtual host whose name and folder may stand as words of the web server's configuration.
bool vhost_safe(const VEXO_VHOST *h)
{
	// A null or empty text is refused as well as one with a blank, since "my site" would be read
	// as two words.
	for (const char *t : {h->serverName, h->documentRoot})
		if (!t || !*t || !kv::line_safe(t) || std::strchr(t, ' '))
			return false;
	// The added slashes let one search find ".." at the start, in the middle and at the end:
	// "web/.." becomes "/web/../" and is refused, while "a..b" becomes "/a..b/" and passes.
	const std::string folder = std::string("/") + h->documentRoot + "/";
	return folder.find("/../") == std::string::npos;
}

// Checks every host before the one call that writes them all, so a single bad host keeps the whole
// list from being written.
int hosts_restore(const CONFBKP_WEBSERVICE &w)
{
	for (const VEXO_VHOST *h = w.pVHosts; h; h = h->next)
		if (!vhost_safe(h)) {
			// Either text may be the null one that failed the check, and %s must not be given a
			// null pointer.
			CONFBKP_ERR("Got a bad folder [%s], host [%s], protocal[%d], port[%d] ",
				    h->documentRoot ? h->documentRoot : "", h->serverName ? h->serverName : "", h->kind, h->port);
			return -1;
		}
	// The count has to match the length of the list; vhost_query raises it with each host it
	// appends.
	return VEXOVHostInfoAllSet(w.pVHosts, w.vhostCount) < 0 ? -1 : 0;
}

// Starts or stops the package only when its state differs from the backup. On a model without web
// support it does nothing and reports success, so a backup from another model can still be
// restored.
int hostarium_restore(const CONFBKP_WEBSERVICE &w, bool supportWeb)
{
	if (!supportWeb)
		return 0;
	const bool running = kv::service_enabled("hostarium") == 1;
	if (w.isEnableHostarium && !running && VEXOHostariumStart() != 0) {
		CONFBKP_ERR("Failed to enable web service.[0x%04X %s:%d]", VLIBCErrGet(), VLIBCErrorGetFile(), VLIBCErrorGetLine());
		return -1;
	}
	if (!w.isEnableHostarium && running && VEXOHostariumStop() != 0) {
		CONFBKP_ERR("Failed to disable web service.[0x%04X %s:%d]", VLIBCErrGet(), VLIBCErrorGetFile(), VLIBCErrorGetLine());
		return -1;
	}
	return 0;
}

int local_web_restore(const CONFBKP_WEBSERVICE &w, bool supportWeb)
{
	if (!supportWeb)
		return 0;
	std::string live;
	if (!get(kInfo, "supportweblocaluser", live)) {
		CONFBKP_ERR("Failed to get supportweblocaluser info.");
		return -1;
	}
	// An empty or missing key counts as off. Equal states return here, without a write or an
	// event.
	if ((live == "yes") == (w.isEnableLocalWeb != 0))
		return 0;
	if (VLIBCINFOSetKeyValue("supportweblocaluser", kv::yes_no(w.isEnableLocalWeb)) != 0) {
		CONFBKP_ERR("Failed to set local user website in vexoinfo.conf.");
		return -1;
	}
	event(w.isEnableLocalWeb ? 0x11B00306 : 0x11B00307);
	return 0;
}

// Writes one line of the user's PHP settings and logs the key on failure, so its callers only need
// to return.
bool php_set(const char *key, const char *value)
{
	if (VLIBCFileSetKeyValue(kPhpUser, key, value, kPhpFormat) < 0) {
		CONFBKP_ERR("Failed to set php configuration: [%s]", key);
		return false;
	}
	return true;
}

// Reads all the live values before it changes one, then handles the cache, the error display and
// the folder list in turn. A failure leaves the earlier changes in place.
int php_restore(const CONFBKP_WEBSERVICE &w)
{
	std::string cache, display, customized;
	if (!get(kPhpUser, "apc.enabled", cache)) {
		CONFBKP_ERR("Failed to get apc.enabled info.");
		return -1;
	}
	if (!get(kPhpUser, "display_errors", display)) {
		CONFBKP_ERR("Failed to get display_errors info.");
		return -1;
	}
	if (!get(kInfo, "php_openbasedir_customize", customized)) {
		CONFBKP_ERR("Failed to get php_openbasedir_customize info.");
		return -1;
	}
	const bool cacheOn = w.isEnablePHPCache != 0;
	// Only apc.enabled is compared, and it stands for the whole cache switch: when it differs, all
	// three keys below are set to the same value.
	if ((kv::to_int(cache.c_str()) != 0) != cacheOn) {
		const char *v = cacheOn ? "1" : "0";
		if (!php_set("apc.enabled", v) || !php_set("opcache.enable", v) || !php_set("opcache.enable_cli", v))
			return -1;
		event(0x11B00310, cacheOn ? "enable" : "disable");
	}
	const bool displayOn = w.isEnableDisplayErr != 0;
	// PHP's own word "On" is compared here, not the "yes" of the appliance's settings.
	if ((display == "On") != displayOn) {
		if (!php_set("display_errors", displayOn ? "On" : "Off"))
			return -1;
		event(0x11B00312, displayOn ? "enabled" : "disabled");
	}
	std::string dir;
	// Three cases. If the backup has its own folder list, that list is used. If it has none but
	// the system does, the default list is put back. If neither has one, there is nothing to do
	// and the function returns.
	if (w.isEnableOpenBaseDir) {
		dir = w.szOpenBaseDir ? w.szOpenBaseDir : "";
	} else if (customized == "yes") {
		if (!get(kPhpDefault, "open_basedir", dir)) {
			CONFBKP_ERR("Failed to get open_basedir info.");
			return -1;
		}
	} else {
		return 0;
	}
	// The folder list stands as a line of the PHP settings: one line, no quote.
	if (!kv::line_safe(dir.c_str())) {
		CONFBKP_ERR("Failed to set php configuration: [%s]", "open_basedir");
		return -1;
	}
	if (!php_set("open_basedir", dir.c_str()))
		return -1;
	// Set after the list itself, so the key does not claim a customized list that could not be
	// written. The export uses this key to choose the file it reads the list from.
	if (VLIBCINFOSetKeyValue("php_openbasedir_customize", kv::yes_no(w.isEnableOpenBaseDir)) != 0) {
		CONFBKP_ERR("Failed to set %s in vexoinfo.conf", "php_openbasedir_customize");
		return -1;
	}
	event(0x11B00311, w.isEnableOpenBaseDir ? "enable" : "disable");
	return 0;
}

int firewall_reload()
{
	if (VEXOFwRuleHup() < 0) {
		CONFBKP_ERR("Failed to reload firewall rules.");
		return -1;
	}
	return 0;
}

// Brings the additional port switch, the HTTP port and the HTTPS port in line with the backup, in
// that order, writing only what differs.
int ports_restore(const CONFBKP_WEBSERVICE &w)
{
	std::string addport, httpport, httpsport;
	if (!get(kInfo, "addport", addport) || !get(kInfo, "httpport", httpport) || !get(kInfo, "httpsport", httpsport)) {
		CONFBKP_ERR("Failed to get addport info.");
		return -1;
	}
	// With the additional port off the target is 80, whatever number the backup holds: 8080 with
	// the switch off still gives "80".
	const std::string text = w.isEnableAddPort ? std::to_string(w.httpPort) : "80";
	bool changed = false;
	if ((addport == "yes") != (w.isEnableAddPort != 0)) {
		if (VEXOHttpConfigSet(w.isEnableAddPort ? 1 : 0) != 0) {
			CONFBKP_ERR("Failed to set additional port for web server.");
			return -1;
		}
		changed = true;
	}
	if (text != httpport) {
		if (VEXOHttpPortSet(text.c_str()) != 0) {
			CONFBKP_ERR("Failed to set additional port for web server.");
			return -1;
		}
		// After a port change the virtual hosts are read and written back through the same call
		// that restores them.
		VEXO_VHOST *hosts = nullptr;
		const int n = VEXOVHostInfoALLGet(&hosts);
		// With hosts present rc is the result of writing them. Without any it is 0, and a negative
		// n from the failed read is kept as the error.
		const int rc = n > 0 ? VEXOVHostInfoAllSet(hosts, n) : n;
		// Freed before rc is tested, so the error return does not leak the list.
		VEXOVHostFree(hosts);
		if (rc < 0) {
			CONFBKP_ERR("VEXOVHostInfoAllSet() Failed!");
			return -1;
		}
		event(0x11B000A2, httpport.c_str(), text.c_str());
	}
	const std::string https = std::to_string(w.httpsPort);
	// Only 1 to 65535 is accepted. A backup without this port has 0 and one with 70000 is out of
	// range; both leave the live port alone without an error.
	if (w.httpsPort > 0 && w.httpsPort <= 65535 && https != httpsport) {
		if (VEXOHttpsPortSet(https.c_str()) != 0) {
			CONFBKP_ERR("Failed to set additional port for web server.");
			return -1;
		}
		event(0x11B000A9, httpsport.c_str(), https.c_str());
		return firewall_reload();
	}
	// The HTTPS branch above returns with its own reload, so the firewall is reloaded at most once
	// in a run.
	return changed ? firewall_reload() : 0;
}

int https_restore(const CONFBKP_WEBSERVICE &w)
{
	std::string support, live;
	if (!get(kDefaults, "supportHTTPS", support)) {
		CONFBKP_ERR("Failed to get supportHTTPS info.");
		return -1;
	}
	// On a model without HTTPS support the backed up switch is ignored and the step succeeds.
	if (support != "yes")
		return 0;
	if (!get(kInfo, "runWebHTTPS", live)) {
		CONFBKP_ERR("Failed to get runWebHTTPS info.");
		return -1;
	}
	// Acts only when the states differ. The live side must be exactly "yes" to count as on, so a
	// missing key is treated as off.
	if (w.isEnableHttps && live != "yes") {
		if (VEXOHTTPSWebSet(1) < 0) {
			CONFBKP_ERR("Failed to enable https.");
			return -1;
		}
		event(0x11B000A3);
	} else if (!w.isEnableHttps && live == "yes") {
		if (VEXOHTTPSWebSet(0) < 0) {
			CONFBKP_ERR("Failed to disable https.");
			return -1;
		}
		event(0x11B000A7);
	}
	return 0;
}

// Restores the parts in order: package, virtual hosts, user websites, PHP, ports, HTTPS, then SPDY
// and HSTS. Nothing is undone after a failure, but most steps compare first, so a second run
// passes over what already matches.
int webservice_import(const CONFBKP_WEBSERVICE &w)
{
	// Tested before the first change: user websites need the home service, and a backup that asks
	// for them without it is refused while the system is still untouched.
	if (w.isEnableLocalWeb) {
		std::string home;
		if (!get(kInfo, "userHomeEnable", home)) {
			CONFBKP_ERR("VLIBCFileGetKeyValue [%s] failed.", "userHomeEnable");
			return -1;
		}
		if (home != "yes") {
			CONFBKP_ERR("Enable local web needs to enable home service first.");
			VEXOLogSet1(5, 3, 0x12100122, "", "", "", "");
			return -1;
		}
	}
	std::string supportWeb;
	if (!get(kDefaults, "supportweb", supportWeb)) {
		CONFBKP_ERR("Failed to get supportweb info.");
		CONFBKP_ERR("HostariumRestore() Failed!");
		return -1;
	}
	// Read once from the defaults and handed to both steps that depend on it; the PHP step tests
	// it as well.
	const bool support = supportWeb == "yes";
	if (hostarium_restore(w, support) != 0) {
		CONFBKP_ERR("HostariumRestore() Failed!");
		return -1;
	}
	// Runs after the package has been started. A failure is only logged here and the restore goes
	// on with the next step.
	if (w.isEnableHostarium && hosts_restore(w) != 0) {
		CONFBKP_ERR("VEXOVHostInfoAllSet() Failed!");
		CONFBKP_ERR("WebVHostRestore() Failed!");
	}
	if (local_web_restore(w, support) != 0) {
		CONFBKP_ERR("LocalWebRestore() Failed!");
		return -1;
	}
	// The PHP options are restored only with the package enabled in the backup, web support on the
	// model and php.ini present; otherwise they are passed over without an error.
	if (w.isEnableHostarium && support && kv::file_exists(kPhpIni) == 1 && php_restore(w) != 0) {
		CONFBKP_ERR("PHPRestore() Failed!");
		return -1;
	}
	if (ports_restore(w) != 0) {
		CONFBKP_ERR("HttpAddPortRestore() Failed!");
		return -1;
	}
	if (https_restore(w) != 0) {
		CONFBKP_ERR("HttpsRestore() Failed!");
		return -1;
	}
	// This key and the next are written each time, without a comparison or an event. They pass no
	// format of their own, unlike the PHP settings.
	if (VLIBCFileSetKeyValue(kInfo, "runuserspdy", kv::yes_no(w.isEnableSPDY), nullptr) < 0) {
		CONFBKP_ERR("Failed to set SZK_RUN_USER_SPDY info.");
		CONFBKP_ERR("SPDY_HSTS_Restore() Failed!");
		return -1;
	}
	if (VLIBCFileSetKeyValue(kInfo, "runuserhsts", kv::yes_no(w.isEnableHSTS), nullptr) < 0) {
		CONFBKP_ERR("Failed to set SZK_RUN_USER_HSTS info.");
		CONFBKP_ERR("SPDY_HSTS_Restore() Failed!");
		return -1;
	}
	return 0;
}

// Appends one host to the record for each row of the table. On failure the hosts added so far stay
// in the record, and the query that called it frees them.
int vhost_query(VEXO_CONFBKP *pConfbkp, CONFBKP_WEBSERVICE &w)
{
	static const char kSql[] = "SELECT * FROM 'confbkp_vhost_tb';";
	// A backup may lack this table; it then simply has no virtual hosts.
	if (!ConfBkpDBHasTable(pConfbkp, "confbkp_vhost_tb"))
		return 0;
	char **table = nullptr;
	int rows = 0, cols = 0;
	if (ConfBkpDBQuery(pConfbkp, kSql, &table, &rows, &cols) != 0) {
		CONFBKP_ERR("Failed to query database, SQL command=[%s].", kSql);
		return -1;
	}
	int rc = 0;
	// Data rows count from 1 up to and including rows, so two hosts are read as rows 1 and 2.
	for (int i = 1; i <= rows && rc == 0; i++) {
		const char *folder = ConfBkpDBGetValue(table, rows, cols, i, "folder");
		const char *host = ConfBkpDBGetValue(table, rows, cols, i, "host");
		const char *protocol = ConfBkpDBGetValue(table, rows, cols, i, "protocal");
		const char *port = ConfBkpDBGetValue(table, rows, cols, i, "port");
		// Every column must have a value. The loop is left with break and not return, so that the
		// result is still freed below.
		if (!folder || !host || !protocol || !port) {
			CONFBKP_ERR("Got a bad folder [%s], host [%s], protocal[%s], port[%s] ", folder ? folder : "(null)",
				    host ? host : "(null)", protocol ? protocol : "(null)", port ? port : "(null)");
			rc = -1;
			break;
		}
		VEXO_VHOST *h = VEXOVHostCreate();
		// The host gets its own copies, because the table's strings go away with
		// ConfBkpDBResultFree.
		if (!h || !(h->serverName = ::strdup(host)) || !(h->documentRoot = ::strdup(folder))) {
			VEXOVHostFree(h);
			CONFBKP_ERR("Failed to malloc.");
			VERR(VLIBC_ERR_NO_MEMORY);
			rc = -1;
			break;
		}
		// The column is spelled "protocal" in the lookup above, and the name must match the
		// table's.
		h->kind = kv::to_int(protocol);
		h->port = kv::to_int(port);
		// From here the list in the record owns the host, and VEXOConfbkpWebServiceDestory frees
		// it.
		VEXOVHostAppend(&w.pVHosts, h);
		w.vhostCount++;
	}
	ConfBkpDBResultFree(table, rows, cols);
	return rc;
}

int has_rows(VEXO_CONFBKP *pConfbkp)
{
	return VEXOConfbkpServIsBkpCheck(pConfbkp, "confbkp_config_tb", "WebServ_");
}

} // namespace

// Frees the two texts and the host list, then clears the pointers and the count together, so a
// second call does not free them again. The numeric settings keep their values.
extern "C" int VEXOConfbkpWebServiceDestory(CONFBKP_WEBSERVICE *pWeb)
{
	if (!pWeb) {
		CONFBKP_ERR("Bad parameter!");
		return -1;
	}
	std::free(pWeb->szSafeModeExeDir);
	std::free(pWeb->szOpenBaseDir);
	VEXOVHostFree(pWeb->pVHosts);
	pWeb->szSafeModeExeDir = pWeb->szOpenBaseDir = nullptr;
	pWeb->pVHosts = nullptr;
	pWeb->vhostCount = 0;
	return 0;
}

extern "C" int VEXOConfbkpWebServiceQuery(VEXO_CONFBKP *pConfbkp, CONFBKP_WEBSERVICE *pWeb)
{
	if (kv::bad_args(pConfbkp, pWeb))
		return -1;
	return vexo::guard(-1, [&] {
		// Frees the record's old content first, so the caller must pass a zeroed or earlier filled
		// record.
		VEXOConfbkpWebServiceDestory(pWeb);
		*pWeb = CONFBKP_WEBSERVICE{};
		CONFBKP_WEBSERVICE &w = *pWeb;
		// Ties each numeric key to its field; the two texts are handled apart below because they
		// are allocated.
		const struct {
			const char *key;
			int *field;
		} ints[] = {{"WebServ_HttpPort", &w.httpPort},
			    {"WebServ_HttpsPort", &w.httpsPort},
			    {"WebServ_isEnableHostarium", &w.isEnableHostarium},
			    {"WebServ_isEnableLocalWeb", &w.isEnableLocalWeb},
			    {"WebServ_isEnableRegGlobal", &w.isEnableRegGlobal},
			    {"WebServ_isEnablePHPCache", &w.isEnablePHPCache},
			    {"WebServ_isEnableDisplayErr", &w.isEnableDisplayErr},
			    {"WebServ_isEnableOpenBaseDir", &w.isEnableOpenBaseDir},
			    {"WebServ_isEnableAddPort", &w.isEnableAddPort},
			    {"WebServ_isEnableHttps", &w.isEnableHttps},
			    {"WebServ_isEnableSPDY", &w.isEnableSPDY},
			    {"WebServ_isEnableHSTS", &w.isEnableHSTS}};
		int rc = kv::query(pConfbkp, "WebServ_", kv::BadRow::Bracketed, [&](const std::string &key, const char *value) {
			if (key == "WebServ_isEnableSafeModeExeDir")
				kv::set_text(&w.szSafeModeExeDir, value);
			else if (key == "WebServ_OpenBaseDir")
				kv::set_text(&w.szOpenBaseDir, value);
			else
				for (const auto &i : ints)
					if (key == i.key)
						*i.field = kv::to_int(value);
		});
		// The hosts are in a table of their own and are read only when the settings could be read.
		if (rc == 0)
			rc = vhost_query(pConfbkp, w);
		// Whichever half failed, the caller gets a record without texts or hosts.
		if (rc != 0)
			VEXOConfbkpWebServiceDestory(pWeb);
		return rc;
	});
}

extern "C" int VEXOConfbkpWebServiceExport(VEXO_CONFBKP *pConfbkp)
{
	if (kv::bad_args(pConfbkp, pConfbkp ? pConfbkp->pDb : nullptr))
		return -1;
	return vexo::guard(-1, [&] {
		std::string localWeb, cache, display, customized, dir, addport, httpport, https, httpsport, spdy, hsts;
		const struct {
			const char *file;
			const char *key;
			std::string *out;
		} keys[] = {{kInfo, "supportweblocaluser", &localWeb},
			    {kPhpUser, "apc.enabled", &cache},
			    {kPhpUser, "display_errors", &display},
			    {kInfo, "php_openbasedir_customize", &customized},
			    {kInfo, "addport", &addport},
			    {kInfo, "httpport", &httpport},
			    {kInfo, "runWebHTTPS", &https},
			    {kInfo, "httpsport", &httpsport},
			    {kInfo, "runuserspdy", &spdy},
			    {kInfo, "runuserhsts", &hsts}};
		// Reads all of these before the first insert, so an unreadable key leaves no web service
		// rows behind.
		for (const auto &k : keys)
			if (!get(k.file, k.key, *k.out)) {
				CONFBKP_ERR("Failed to get %s info.", k.key);
				return -1;
			}
		// Needs the customized key from the loop above. Unless it is "yes" the list comes from the
		// defaults, and php_restore will not use it, as the switch is stored as 0.
		if (!get(customized == "yes" ? kPhpUser : kPhpDefault, "open_basedir", dir)) {
			CONFBKP_ERR("Failed to get %s info.", "open_basedir");
			return -1;
		}
		// Each key must be spelled as in the query's table, since a key that differs would be
		// ignored on import.
		if (kv::insert(pConfbkp, {{"WebServ_isEnableHostarium", kv::service_enabled("hostarium")},
					  {"WebServ_isEnableLocalWeb", localWeb == "yes" ? 1 : 0},
					  {"WebServ_isEnablePHPCache", kv::to_int(cache.c_str())},
					  {"WebServ_isEnableDisplayErr", display == "On" ? 1 : 0},
					  {"WebServ_isEnableOpenBaseDir", customized == "yes" ? 1 : 0},
					  {"WebServ_OpenBaseDir", dir},
					  {"WebServ_isEnableAddPort", addport == "yes" ? 1 : 0},
					  {"WebServ_HttpPort", kv::to_int(httpport.c_str())},
					  {"WebServ_isEnableHttps", https == "yes" ? 1 : 0},
					  {"WebServ_HttpsPort", kv::to_int(httpsport.c_str())},
					  {"WebServ_isEnableSPDY", spdy == "yes" ? 1 : 0},
					  {"WebServ_isEnableHSTS", hsts == "yes" ? 1 : 0}}) != 0) {
			CONFBKP_ERR("WebService DB insert failed!");
			return -1;
		}
		VEXO_VHOST *hosts = nullptr;
		if (VEXOVHostInfoALLGet(&hosts) < 0) {
			CONFBKP_ERR("VEXOVHostInfoGet() Failed!");
			CONFBKP_ERR("ConfbkpVHostExport() failed!");
			return -1;
		}
		int rc = 0;
		// The values go in by position, so folder, host, protocol and port must stay in the order
		// of the table's columns. They are bound to the placeholders, so a quote in a name cannot
		// break the statement. The first failure ends the loop.
		for (const VEXO_VHOST *h = hosts; h && rc == 0; h = h->next)
			rc = CONFBKP_SQL_RUN(pConfbkp, "insert into confbkp_vhost_tb values(?,?,?,?)", h->documentRoot,
					     h->serverName, h->kind, h->port);
		// Freed before the result is looked at, so both outcomes release the list.
		VEXOVHostFree(hosts);
		if (rc != 0) {
			CONFBKP_ERR("WebService DB insert failed!");
			CONFBKP_ERR("ConfbkpVHostExport() failed!");
			return -1;
		}
		return 0;
	});
}

extern "C" int VEXOConfbkpWebServiceImport(VEXO_CONFBKP *pConfbkp)
{
	if (kv::bad_args(pConfbkp, pConfbkp ? pConfbkp->pDb : nullptr))
		return -1;
	return vexo::guard(-1, [&] {
		const int rows = has_rows(pConfbkp);
		// No rows returns 0 and changes nothing; a failed check returns its negative result.
		// Without this test a zeroed record would stop the package and switch the web options off.
		if (rows <= 0)
			return rows;
		return CONFBKP_ON_RECORD(pConfbkp, VEXOConfbkpWebServiceQuery, VEXOConfbkpWebServiceDestory,
					 "Failed to VEXOConfbkpWebServiceQuery!", "Failed to VEXOConfbkpWebServiceDestory().",
					 webservice_import);
	});
}

extern "C" int VEXOConfbkpWebServicePortGet(VEXO_CONFBKP *pConfbkp, CONFBKP_PORT **ppList)
{
	VCHECK_ARG(pConfbkp != nullptr && ppList != nullptr, -1);
	return vexo::guard(-1, [&] {
		const int rows = has_rows(pConfbkp);
		if (rows <= 0)
			return rows;
		return CONFBKP_ON_RECORD(pConfbkp, VEXOConfbkpWebServiceQuery, VEXOConfbkpWebServiceDestory,
					 "Failed to VEXOConfbkpWebServiceQuery!", nullptr, [&](const CONFBKP_WEBSERVICE &w) {
						 int rc = 0;
						 // The HTTP port is listed only as an additional port. With the switch off
						 // the server uses 80, and the number in the backup has no effect.
						 if (w.isEnableAddPort)
							 rc = ConfbkpPortSet(ppList, w.httpPort, "http_extra");
						 // The HTTPS port is listed whenever the backup has one, just as
						 // ports_restore sets it without looking at the HTTPS switch. It is
						 // skipped if the first entry could not be added.
						 if (rc == 0 && w.httpsPort != 0)
							 rc = ConfbkpPortSet(ppList, w.httpsPort, "https_extra");
						 return rc;
					 });
	});
}

namespace {

// The export, import and port reader named here are this service's entry points; the import and
// the port reader both get their record through the query.
constexpr vexo::confbkp::ConfbkpService kWebService = {
	.key = "webservice",
	.text = "controlpanel:leaf_service",
	.rank = 170,
	.exportFn = VEXOConfbkpWebServiceExport,
	.importFn = VEXOConfbkpWebServiceImport,
	.logEvent = 0x12100121,
	.importRank = 140,
	.tree = vexo::confbkp::TreeGroup::Data,
	.list = VEXO::Backup::VEXOConfbkpWebServiceList,
	.portRank = 30,
	.portReader = VEXOConfbkpWebServicePortGet,
	.portReaderName = "VEXOConfbkpWebServicePortGet",
};
CONFBKP_SERVICE(kWebService);

} // namespace
