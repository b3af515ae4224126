// The NFS service's summary in the option tree.
#include <string>

#include "util/util.hpp"
#include "vexobackup/confbkp_fileservice.h"
#include "vexobackup/restore_option.hpp"

namespace VEXO::Backup {

int VEXOConfbkpNFSList(_tag_vexo_confbkp *pConfbkp, ServiceNode &node)
{
	CONFBKP_NFS nfs{};
	if (VEXOConfbkpNFSQuery(pConfbkp, &nfs) != 0) {
		// Needed on failure too: a query that ended in a throw can leave a half-filled mapping in
		// pIdMap.
		VEXOConfbkpNFSDestory(&nfs);
		CONFBKP_ERR("VEXOConfbkpNFSQuery() failed");
		return -1;
	}
	node.appendOnOff("nfs:nfs_enable", nfs.isEnableNFS);
	node.appendOnOff("nfs:nfs_enable_version_4", nfs.v4Enable);
	node.appendStr("nfs:nfs_v4_domain", nfs.pIdMap ? nfs.pIdMap->szDomain : "");
	node.appendOnOff("common:apply_default_umask", nfs.defUnixEnable);
	node.appendOnOff("nfs:nfs_custom_port", nfs.customPortEnable);
	node.appendInt("nfs:nfs_statd_port", nfs.statdPort);
	node.appendInt("nfs:nfs_nlm_port", nfs.nlmPort);
	// Kilobytes are used only if both sizes exceed 1024, so the two rows share one unit: 8192 and
	// 8192 give "8KB" twice, while 8192 and 1024 are shown as plain numbers. The division drops
	// the remainder, so 1536 reads "1KB".
	if (nfs.readSize > 1024 && nfs.writeSize > 1024) {
		node.appendStr("nfs:nfs_prefer_read_size", (std::to_string(nfs.readSize / 1024) + "KB").c_str());
		node.appendStr("nfs:nfs_prefer_write_size", (std::to_string(nfs.writeSize / 1024) + "KB").c_str());
	} else {
		node.appendInt("nfs:nfs_prefer_read_size", nfs.readSize);
		node.appendInt("nfs:nfs_prefer_write_size", nfs.writeSize);
	}
	// Asks this machine, so the principal is hidden where it could not be used.
	if (VEXONFSSupportKerberos())
		node.appendStr("nfs:nfs_krb5_principal", nfs.szPrincipal);
	VEXOConfbkpNFSDestory(&nfs);
	return 0;
}

} // namespace VEXO::Backup
