// The WebDAV summary of a backup in the option tree.
#include "service/config_kv.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_netservice.h"
#include "vexobackup/restore_option.hpp"

namespace VEXO::Backup {

int VEXOConfbkpWebDAVList(_tag_vexo_confbkp *pConfbkp, ServiceNode &node)
{
	return vexo::guard(-1, [&] {
		auto lines = [&](const CONFBKP_WEBDAV &d) {
			node.appendOnOff("service:service_webdav", d.isEnableWebDAV);
			// Both port lines use the same label, so each must directly follow its own switch for
			// a reader to tell the HTTP port from the HTTPS one.
			if (d.isEnableWebDAV)
				node.appendInt("app_port_alias:desc_port", d.port);
			node.appendOnOff("service:service_webdav_https", d.isEnableHttps);
			if (d.isEnableHttps)
				node.appendInt("app_port_alias:desc_port", d.httpsPort);
			// The remaining settings apply to both protocols, so either one being on is enough to
			// list them: HTTP off with HTTPS on continues.
			if (!d.isEnableWebDAV && !d.isEnableHttps)
				return 0;
			node.appendOnOff("service:service_caldav", d.isEnableCalDav);
			node.appendOnOff("service:service_webdav_anonymous", d.isEnableAnon);
			node.appendOnOff("service:service_webdav_enable_depth_infinity", d.isEnableDepthInfinity);
			node.appendOnOff("service:service_webdav_transfer_log", d.isEnableLog);
			node.appendOnOff("bandwidth:bandwidth_enable", d.isEnableBandwidth);
			return 0;
		};
		// This record has nothing to release. The typed null is needed because a bare nullptr
		// would make the deduction of Rec in on_record fail.
		return CONFBKP_ON_RECORD(pConfbkp, VEXOConfbkpWebDAVQuery, vexo::confbkp::kv::kNoDestroy<CONFBKP_WEBDAV>,
					 "VEXOConfbkpWebDAVQuery() failed", nullptr, lines);
	});
}

} // namespace VEXO::Backup
