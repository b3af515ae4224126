// The AFP service's summary in the option tree.
#include "util/util.hpp"
#include "vexobackup/confbkp_fileservice.h"
#include "vexobackup/restore_option.hpp"

namespace VEXO::Backup {

int VEXOConfbkpAFPList(_tag_vexo_confbkp *pConfbkp, ServiceNode &node)
{
	CONFBKP_AFP afp{};
	// A failed query has already released the record, so this return needs no cleanup.
	if (VEXOConfbkpAFPQuery(pConfbkp, &afp) != 0) {
		CONFBKP_ERR("VEXOConfbkpAFPQuery() failed");
		return -1;
	}
	node.appendOnOff("network:apple_enable", afp.isEnableAFP);
	// The share and umask are listed only while AFP is on; Bonjour is listed either way.
	if (afp.isEnableAFP) {
		node.appendStr("network:network_time_machine", afp.szTimeMachineShare);
		node.appendOnOff("common:apply_default_umask", afp.isEnableUmask);
	}
	node.appendOnOff("network:bonjourPrinter_enable", afp.isEnableBonjour);
	// Must follow the appends, which read the share name from the record.
	VEXOConfbkpAFPDestory(&afp);
	return 0;
}

} // namespace VEXO::Backup
