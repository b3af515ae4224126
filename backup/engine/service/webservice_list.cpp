// The web service summary of a backup in the option tree.
#include "service/config_kv.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_netservice.h"
#include "vexobackup/restore_option.hpp"

namespace VEXO::Backup {

int VEXOConfbkpWebServiceList(_tag_vexo_confbkp *pConfbkp, ServiceNode &node)
{
	return vexo::guard(-1, [&] {
		auto lines = [&](const CONFBKP_WEBSERVICE &w) {
			node.appendOnOff("service:service_web", w.isEnableHostarium);
			// Listed before the early return, so the local users' web setting shows even when the
			// main web service is off.
			node.appendOnOff("service:service_web_localuser_enable", w.isEnableLocalWeb);
			if (!w.isEnableHostarium)
				return 0;
			node.appendOnOff("service:service_web_php_cache_enabled", w.isEnablePHPCache);
			node.appendOnOff("service:service_web_php_display_errors", w.isEnableDisplayErr);
			node.appendOnOff("service:service_web_php_openbasedir_customize", w.isEnableOpenBaseDir);
			// The path is listed only when the customized setting is on; a path stored with the
			// switch off stays out of the summary.
			if (w.isEnableOpenBaseDir)
				node.appendStr("open_basedir", w.szOpenBaseDir);
			node.appendOnOff("service:service_httpport", w.isEnableAddPort);
			// The label is generic, so this line relies on following the switch it belongs to.
			if (w.isEnableAddPort)
				node.appendInt("app_port_alias:desc_port", w.httpPort);
			node.appendOnOff("service:service_web_secureui", w.isEnableHttps);
			// SPDY and HSTS only have meaning over HTTPS, so they and the port are left out when
			// it is off.
			if (w.isEnableHttps) {
				node.appendOnOff("service:enable_spdy", w.isEnableSPDY);
				node.appendOnOff("service:enable_hsts", w.isEnableHSTS);
				// A port of 0 means no separate HTTPS port and is shown as off; 8443 would be
				// shown as the number.
				if (w.httpsPort)
					node.appendInt("service:service_httpsport", w.httpsPort);
				else
					node.appendOnOff("service:service_httpsport", 0);
			}
			return 0;
		};
		return CONFBKP_ON_RECORD(pConfbkp, VEXOConfbkpWebServiceQuery, VEXOConfbkpWebServiceDestory,
					 "VEXOConfbkpWebServiceQuery() failed", nullptr, lines);
	});
}

} // namespace VEXO::Backup
