// The SNMP summary of a backup in the option tree; secrets show as stars.
#include "service/config_kv.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_netservice.h"
#include "vexobackup/restore_option.hpp"

namespace VEXO::Backup {

int VEXOConfbkpSNMPList(_tag_vexo_confbkp *pConfbkp, ServiceNode &node)
{
	return vexo::guard(-1, [&] {
		auto lines = [&](const CONFBKP_SNMP &s) {
			node.appendOnOff("snmp:snmp_enable", s.isEnableSNMP);
			if (!s.isEnableSNMP)
				return 0;
			// There is no separate switch for v1/v2c: a community string being present means on,
			// and even an empty one counts.
			node.appendOnOff("snmp:snmp_desc_v1_v2c", s.szRocommunity != nullptr);
			// The stars are a fixed eight, so neither the community nor its length shows.
			if (s.szRocommunity)
				node.appendStr("snmp:snmp_rocommunity", "********");
			// The account works the same way for v3: null means off.
			node.appendOnOff("snmp:snmp_desc_v3", s.szV3Account != nullptr);
			if (s.szV3Account) {
				node.appendStr("common:username", s.szV3Account);
				// Shown whenever there is an account; the record's password is not consulted.
				node.appendStr("common:password", "********");
			}
			node.appendStr("snmp:snmp_sysName", s.szName);
			node.appendStr("snmp:snmp_sysLocation", s.szLocation);
			node.appendStr("snmp:snmp_sysContact", s.szContact);
			return 0;
		};
		return CONFBKP_ON_RECORD(pConfbkp, VEXOConfbkpSNMPQuery, VEXOConfbkpSNMPDestory,
					 "VEXOConfbkpSNMPQuery() failed", nullptr, lines);
	});
}

} // namespace VEXO::Backup
