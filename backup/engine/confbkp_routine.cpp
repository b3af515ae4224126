// The services of the configuration backup, one row per line in the order of every export and
// import walk. A service's row is added here together with its export and import functions.
#include "vexobackup/confbkp_account.h"
#include "vexobackup/confbkp_coreservice.h"
#include "vexobackup/confbkp_domain.h"
#include "vexobackup/confbkp_export.h"
#include "vexobackup/confbkp_fileservice.h"
#include "vexobackup/confbkp_netservice.h"
#include "vexobackup/confbkp_service.h"
#include "vexobackup/confbkp_share.h"

extern "C" const CONFBKP_ROUTINE grgConfbkpRoutine[] = {
	{"user", "controlpanel:leaf_user", VEXOConfbkpUserExport, VEXOConfbkpUserImport, 0x12100012},
	{"group", "controlpanel:leaf_group", VEXOConfbkpGroupExport, VEXOConfbkpGroupImport, 0x12100014},
	{"share", "tree:leaf_sharefolder", VEXOConfbkpShareExport, nullptr, 0x1210000c},
	{"app_privilege", "tree:leaf_appprivilege", VEXO::Backup::VEXOConfbkpAppPrivilegeExport, VEXO::Backup::VEXOConfbkpAppPrivilegeImport, 0x12100128},
	{"volume_quota", "confbackup:user_quota_desc", VEXOConfbkpQuotaExport, VEXOConfbkpQuotaImport, 0x12100129},
	{"app_bandwidth", "bandwidth:bandwidth_settings", VEXOConfbkpBandwidthExport, VEXOConfbkpBandwidthImport, 0x1210012a},
	{"workgroup_domain_ldap", "confbackup:confbkp_domain_ldap", VEXOConfbkpAdLdapExport, VEXOConfbkpAdLdapImport, 0x1210012b},
	{"workgroup", "network:wnds_group", VEXOConfEmptyExport, VEXOConfbkpWorkGroupImport, 0x12100118},
	{"homeservice", "confbackup:confbkp_home_service", VEXOConfbkpHomeServiceExport, VEXOConfbkpHomeServiceImport,
	 0x1210011e},
	{"passwdstrength", "passwd:passwd_strength_title", VEXOConfbkpPasswdStrengthExport,
	 VEXOConfbkpPasswdStrengthImport, 0x1210011f},
	{"cifs", "network:wnds_file_service", VEXOConfbkpCIFSExport, VEXOConfbkpCIFSImport, 0x1210011a},
	{"afp", "network:apple_subject", VEXOConfbkpAFPExport, VEXOConfbkpAFPImport, 0x1210011b},
	{"nfs", "tree:leaf_nfs", VEXOConfbkpNFSExport, VEXOConfbkpNFSImport, 0x1210011c},
	{"ftp", "tree:leaf_ftp", VEXOConfbkpFTPExport, VEXOConfbkpFTPImport, 0x12100018},
	{"netbkp", "tree:leaf_netbkpservice", VEXOConfbkpNetBkpExport, VEXOConfbkpNetBkpImport, 0x1210011d},
	{"webdav", "tree:leaf_webdav", VEXOConfbkpWebDAVExport, VEXOConfbkpWebDAVImport, 0x12100120},
	{"webservice", "controlpanel:leaf_service", VEXOConfbkpWebServiceExport, VEXOConfbkpWebServiceImport, 0x12100121},
	{"snmp", "tree:leaf_snmp", VEXOConfbkpSNMPExport, VEXOConfbkpSNMPImport, 0x12100125},
	{"scheduler", "confbackup:confbkp_task_scheduler", VEXOConfbkpSchedulerExport, VEXOConfbkpSchedulerImport, 0x12100126},
	{"diskreport", "confbackup:confbkp_disk_report", VEXOConfbkpReportExport, VEXOConfbkpReportImport, 0x12100127},
	{nullptr, nullptr, nullptr, nullptr, 0},
};
