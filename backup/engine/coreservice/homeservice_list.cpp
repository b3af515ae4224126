// The home service's summary in the option tree.
#include "util/util.hpp"
#include "vexobackup/confbkp_coreservice.h"
#include "vexobackup/restore_option.hpp"
#include "vexocore/info.h"

namespace VEXO::Backup {

// Fills the option tree node from the backup's rows through VEXOConfbkpHomeServiceQuery, so it
// shows the saved settings and not the live ones. The domain and LDAP lines depend on what this
// system supports, and a failed query returns -1 before anything is added to the node.
int VEXOConfbkpHomeServiceList(_tag_vexo_confbkp *pConfbkp, ServiceNode &node)
{
	CONFBKP_HOMESERVICE home{};
	if (VEXOConfbkpHomeServiceQuery(pConfbkp, &home) != 0) {
		CONFBKP_ERR("VEXOConfbkpHomeServiceQuery() failed");
		return -1;
	}
	node.appendOnOff("user:user_home_enable", home.isEnableHomeService);
	node.appendInt("user:user_volume", home.volumeID);
	if (VLIBCSupportGet("supportdomain"))
		node.appendOnOff("domain:domain_user_home_enable", home.isIncludeDomainUser);
	if (VLIBCSupportGet("supportldap"))
		node.appendOnOff("ldap:ldap_user_home_enable", home.isIncludeLDAPUser);
	node.appendOnOff("share:share_enable_recycle_bin", home.isEnableRecycleBin);
	return 0;
}

} // namespace VEXO::Backup
