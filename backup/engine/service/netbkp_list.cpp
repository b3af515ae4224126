// The network backup summary of a backup in the option tree.
#include "service/config_kv.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_netservice.h"
#include "vexobackup/restore_option.hpp"

namespace VEXO::Backup {

int VEXOConfbkpNetBkpList(_tag_vexo_confbkp *pConfbkp, ServiceNode &node)
{
	return vexo::guard(-1, [&] {
		auto lines = [&](const CONFBKP_NETBKP &n) {
			// When the service is on, its line carries the mode in use instead of a plain "on".
			if (n.isEnableNetBkp)
				node.appendMultiLan("service:service_netbkp_enable", n.isRsyncMode ? "service:service_netbkp_tradrsync_enable"
												 : "service:service_netbkp_vexorsync_enable");
			else
				node.appendOnOff("service:service_netbkp_enable", 0);
			// From here on the lines do not depend on the switch above and appear even when
			// network backup is off.
			node.appendInt("netbackup:netbkp_sshd_port", n.rsyncSshdPort);
			node.appendOnOff("s2s:s2s_wiz_lbl_svc_enable", n.isEnableS2S);
			node.appendStr("s2s:s2s_wiz_lbl_svr_pair", n.szPairName);
			node.appendOnOff("chronobkp:cbk_lbl_enable_service", n.isEnableChronoBkp);
			// A negative value drops the line; 0 still shows it as off.
			if (n.isEnableVersionBkp >= 0)
				node.appendOnOff("backup:versionbkp_lbl_enable_service", n.isEnableVersionBkp);
			return 0;
		};
		// With a null last text a failing destroy goes unlogged, and the result stays that of
		// lines.
		return CONFBKP_ON_RECORD(pConfbkp, VEXOConfbkpNetBkpQuery, VEXOConfbkpNetBkpDestory,
					 "VEXOConfbkpNetBkpQuery() failed", nullptr, lines);
	});
}

} // namespace VEXO::Backup
