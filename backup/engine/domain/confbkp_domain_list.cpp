// The summary lines of the directory services in the option tree.
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_domain.h"
#include "vexobackup/restore_option.hpp"

namespace VEXO::Backup {

namespace {

// Turns the queried records of the two directory services into lines of the option tree. Each
// public list function queries its record, hands it to ad_lines or ldap_lines and releases it. The
// joint list calls both in turn, so the membership lines come before those of LDAP. The passwords
// are not shown.
void ad_lines(const CONFBKP_AD &ad, ServiceNode &node)
{
	// A workgroup has just its name to show; the other fields belong to a domain.
	if (!ad.isDomain) {
		node.appendStr("network:wnds_group", ad.szName);
		return;
	}
	node.appendStr("network:wnds_domain", ad.szName);
	node.appendStr("network:domain_option_dns", ad.szDNS);
	// A stored 0 means that trusted domains are on, any other value selects the OU text.
	node.appendMultiLan("directory_service:domain_manage_mode",
			    ad.manageMode ? "directory_service:domain_ou_mode" : "directory_service:trust_domain_mode");
	node.appendStr("network:domain_kdc_ip", ad.szDCIP);
	node.appendStr("network:domain_option_dc_netbios", ad.szNetBIOS);
	node.appendStr("network:domain_option_dc_fqdn", ad.szFQDN);
	// An empty interface name is shown as all interfaces.
	if (ad.advConf.szRegisterNic[0])
		node.appendStr("domain:dns_register_nic", ad.advConf.szRegisterNic);
	else
		node.appendMultiLan("domain:dns_register_nic", "domain:all_interface");
	// The schedule is shown as on or off by whether any task text was saved; its times are not
	// parsed.
	node.appendOnOff("directory_service:domain_update_period", ad.szSchedule && ad.szSchedule[0]);
	node.appendOnOff("network:domain_options_sync_time_enable", ad.isSyncNTP);
	node.appendOnOff("domain:enable_domain_server_signing", ad.advConf.bServerSigning);
	node.appendOnOff("domain:enable_rpc_enum_usergroup", ad.advConf.bEnableNt4Enum);
	node.appendOnOff("domain:disable_admin", ad.advConf.bDisableDomainAdmins);
	node.appendInt("domain:domain_nested_group", ad.advConf.winbindExpandGroups);
}

void ldap_lines(const CONFBKP_LDAP &l, ServiceNode &node)
{
	node.appendOnOff("ldap:enable_ldap_client", l.isEnableLDAP);
	// A disabled client gets the switch line alone.
	if (!l.isEnableLDAP)
		return;
	node.appendStr("ldap:ldap_server", l.szServerAddr);
	node.appendStr("ldap:security_type", l.szEncrypt);
	node.appendStr("ldap:base_dn", l.szBaseDN);
	const std::string profile = l.szProfile ? l.szProfile : "";
	// Every name other than the two known ones, an empty one included, is shown as customized.
	node.appendMultiLan("ldap:profile_title", profile == "standard" ? "ldap:profile_standard"
						  : profile == "domino"  ? "ldap:profile_domino"
									 : "ldap:profile_customized");
	node.appendOnOff("ldap:smb_support", l.isEnableCIFSsp);
	// One lower bound is enough: uid 0 with gid 1000 shows as on, and 0 with 0 as off.
	node.appendOnOff("ldap:idmap_support", l.uidmapMin != 0 || l.gidmapMin != 0);
}

} // namespace

int VEXOConfbkpAdList(_tag_vexo_confbkp *pConfbkp, ServiceNode &node)
{
	return vexo::guard(-1, [&] {
		CONFBKP_AD ad;
		// A failed query has released its own texts, so this return has nothing to free.
		if (VEXOConfbkpADQuery(pConfbkp, &ad) != 0) {
			CONFBKP_ERR("VEXOConfbkpADQuery() failed");
			return -1;
		}
		ad_lines(ad, node);
		VEXOConfbkpADDestory(&ad);
		return 0;
	});
}

int VEXOConfbkpLdapList(_tag_vexo_confbkp *pConfbkp, ServiceNode &node)
{
	return vexo::guard(-1, [&] {
		CONFBKP_LDAP ldap;
		if (VEXOConfbkpLDAPQuery(pConfbkp, &ldap) != 0) {
			CONFBKP_ERR("VEXOConfbkpLDAPQuery() failed");
			return -1;
		}
		ldap_lines(ldap, node);
		VEXOConfbkpLDAPDestory(&ldap);
		return 0;
	});
}

// Both results are dropped on purpose of the return value: one unreadable record leaves the
// other's lines in place, and the row still reports 0.
int VEXOConfbkpAdLdapList(_tag_vexo_confbkp *pConfbkp, ServiceNode &node)
{
	VEXOConfbkpAdList(pConfbkp, node);
	VEXOConfbkpLdapList(pConfbkp, node);
	return 0;
}

bool VEXOConfbkpIsEnableDomain(_tag_vexo_confbkp *pConfbkp)
{
	return CheckBkpWorkgroupOrDomain(pConfbkp) == 1;
}

} // namespace VEXO::Backup
