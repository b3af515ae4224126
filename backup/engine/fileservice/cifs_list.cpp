// The Windows file service's summary in the option tree.
#include <cstring>

#include "util/util.hpp"
#include "vexobackup/confbkp_fileservice.h"
#include "vexobackup/restore_option.hpp"
#include "vexocore/info.h"

namespace VEXO::Backup {

// Only a successful query touches the node: a failed one returns -1 before any row is appended.
// After that the query result is released once, at the single exit.
int VEXOConfbkpCIFSList(_tag_vexo_confbkp *pConfbkp, ServiceNode &node)
{
	CONFBKP_CIFS c{};
	if (VEXOConfbkpCIFSQuery(pConfbkp, &c) != 0) {
		CONFBKP_ERR("VEXOConfbkpCIFSQuery() failed");
		return -1;
	}
	const VEXOSMBADVCONF &a = c.advConf;
	node.appendOnOff("network:samba_enable", c.isEnableWinFileService);
	// With the service off the summary is one row, since the settings below have no effect then.
	if (c.isEnableWinFileService) {
		node.appendStr("network:netif_wins", c.szWinsServer);
		// Two rows come from one protocol name: "NT1" shows SMB2 and large MTU off, "SMB2_10"
		// shows both on, and any other name shows SMB2 on with large MTU off.
		node.appendOnOff("network:cifs_smb2_enable", std::strcmp(c.szMaxProtocol, "NT1") != 0);
		node.appendOnOff("network:cifs_large_mtu_enable", std::strcmp(c.szMaxProtocol, "SMB2_10") == 0);
		// This row depends on the machine doing the restore, not on the backup.
		if (VLIBCSupportGet("support_share_snapshot"))
			node.appendOnOff("network:smb_disable_shadow_copy", a.bDisableShadowCopy);
		node.appendOnOff("network:cifs_oplock", c.isOptimizeDB);
		node.appendOnOff("network:network_lmb_enable", c.isEnableLocalMasterBrowser);
		node.appendOnOff("service:service_smb_transfer_log", c.isEnableTransferLog);
		node.appendOnOff("network:smb_enable_dirsort", a.bDirsort);
		node.appendOnOff("network:smb_enable_vetofile", a.bEnableVetoFiles);
		node.appendStr("network:smb_vetofile_list", a.szVetoFiles);
		node.appendOnOff("network:smb_enable_symlink", a.bFollowSymlinks);
		node.appendOnOff("network:smb_enable_widelink", a.bWideLinks);
		node.appendOnOff("network:smb_enable_msdfs", a.bMsdfsRoot);
		node.appendOnOff("network:smb_reset_on_zero_vc", a.bResetOnZeroVc);
		node.appendOnOff("network:smb_enhance_log", a.logLevel);
		node.appendOnOff("common:apply_default_umask", a.bMasks);
	}
	VEXOConfbkpCIFSDestory(&c);
	return 0;
}

} // namespace VEXO::Backup
