// The migration tables. A step is a plain function of its family's source in this folder,
// declared in steps.h; it is registered by its row here, and nothing else names it.
#include "migrations/steps.h"
#include "migrations/tables.h"

// In the order the steps run: build order, except where a step had to run before steps of
// earlier builds. Add a step as one row {build, step, event} at its place; the comment is the
// row's number in the complete table.
const CONFIG_UPDATE_ENTRY kConfigUpdateTable[] = {
	{0, UpdateUnlinkManUtil, CONFIG_UPDATE_BEFORE_SERVICE_START},                // 1
	{0, UpdateUnlinkOldPHPConf, CONFIG_UPDATE_BEFORE_SERVICE_START},             // 2
	{0, UpdateCrondConf, CONFIG_UPDATE_BEFORE_SERVICE_START},                    // 3
	{0, UpdateZoneInfo, CONFIG_UPDATE_BEFORE_SERVICE_START},                     // 4
	{2170, UpdateSSLInterCrt, CONFIG_UPDATE_BEFORE_SERVICE_START},               // 5
	{2173, UpdateBkpConf, CONFIG_UPDATE_BEFORE_SERVICE_START},                    // 6
	{2177, UpdateApacheAltPortConf, CONFIG_UPDATE_BEFORE_SERVICE_START},         // 7
	{2178, UpdateEventPassCrypted, CONFIG_UPDATE_BEFORE_SERVICE_START},          // 8
	{2198, UpdateSmbPasswd, CONFIG_UPDATE_BEFORE_SERVICE_START},                 // 9
	{2201, UpdatePkgRcScripts, CONFIG_UPDATE_BEFORE_SERVICE_START},              // 10
	{2205, UpdateEventPassEncrypt, CONFIG_UPDATE_BEFORE_SERVICE_START},          // 11
	{2205, UpdateSMSPassEncrypt, CONFIG_UPDATE_BEFORE_SERVICE_START},            // 12
	{2532, UpdateSnmpdConf, CONFIG_UPDATE_BEFORE_SERVICE_START},                 // 13
	{2534, UpdateRecycleBinConf, CONFIG_UPDATE_BEFORE_SERVICE_START},            // 14
	{2558, UpdateMailConfBackup, CONFIG_UPDATE_BEFORE_SERVICE_START},            // 15
	{2615, UpdateDomainDNS, CONFIG_UPDATE_BEFORE_SERVICE_START},                 // 16
	{2636, UpdateDDNSHeartbeat, CONFIG_UPDATE_BEFORE_SERVICE_START},             // 17
	{3199, UpdateNTPConf, CONFIG_UPDATE_BEFORE_SERVICE_START},                   // 18
	{3134, UpdateSmartTasks, CONFIG_UPDATE_BEFORE_SERVICE_START},                 // 19
	{3142, UpdateGuestNetConf, CONFIG_UPDATE_BEFORE_SERVICE_START},              // 20
	{3157, UpdateNsswitchConf, CONFIG_UPDATE_BEFORE_SERVICE_START},              // 21
	{3174, UpdatePoweroffTask, CONFIG_UPDATE_BEFORE_SERVICE_START},              // 22
	{3174, UpdateTftpFirewallConf, CONFIG_UPDATE_BEFORE_SERVICE_START},          // 23
	{3186, UpdateSmbConfMaxProtocol, CONFIG_UPDATE_BEFORE_SERVICE_START},        // 24
	{3187, UpdateBackupCrontab, CONFIG_UPDATE_BEFORE_SERVICE_START},              // 25
	{3202, UpdateBackupSched, CONFIG_UPDATE_BEFORE_SERVICE_START},                // 26
	{3716, UpdateLogConvert, CONFIG_UPDATE_BEFORE_SERVICE_START},                // 27
	{3736, UpdateAutoupdateSched, CONFIG_UPDATE_BEFORE_SERVICE_START},           // 28
	{3738, UpdateHostname, CONFIG_UPDATE_BEFORE_NETWORK_START},                  // 29
	{3744, UpdateDDNSConfDNSPod, CONFIG_UPDATE_BEFORE_SERVICE_START},            // 30
	{3763, UpdateSMSConf, CONFIG_UPDATE_BEFORE_SERVICE_START},                   // 31
	{3763, UpdateFolderBaseMetadata, CONFIG_UPDATE_BEFORE_SERVICE_START},         // 32
	{3767, UpdateDiskWarningPercent, CONFIG_UPDATE_BEFORE_SERVICE_START},        // 33
	{3768, UpdateIpsecPath, CONFIG_UPDATE_BEFORE_SERVICE_START},                 // 34
	{3790, UpdateOpenVPNClientConf, CONFIG_UPDATE_BEFORE_SERVICE_START},         // 35
	{3792, UpdateNFSv4Enable, CONFIG_UPDATE_BEFORE_SERVICE_START},               // 36
	{3798, UpdateDDNSPasswd, CONFIG_UPDATE_BEFORE_SERVICE_START},                // 37
	{4000, UpdateCMSAccountRename, CONFIG_UPDATE_BEFORE_SERVICE_START},          // 38
	{4344, UpdateShareDB, CONFIG_UPDATE_BEFORE_SERVICE_START},                   // 39
	{4351, UpdatePHPConf, CONFIG_UPDATE_BEFORE_SERVICE_START},                   // 40
	{4355, UpdateHttpdVhostConf, CONFIG_UPDATE_BEFORE_SERVICE_START},            // 41
	{4356, UpdatePostgresSystemUser, CONFIG_UPDATE_BEFORE_SERVICE_START},        // 42
	{4356, UpdateMysqlSystemUser, CONFIG_UPDATE_BEFORE_SERVICE_START},           // 43
	{4359, UpdateISCSIChapPassword, CONFIG_UPDATE_BEFORE_SERVICE_START},         // 44
	{4366, UpdateSyslogConf, CONFIG_UPDATE_BEFORE_SERVICE_START},                // 45
	{4372, UpdateLunBkpDestType, CONFIG_UPDATE_BEFORE_SERVICE_START},             // 46
	{4383, UpdateVhostUserConf, CONFIG_UPDATE_BEFORE_SERVICE_START},             // 47
	{4386, UpdateSmartLogs, CONFIG_UPDATE_BEFORE_SERVICE_START},                 // 48
	{4393, UpdateBackupConfToRepo, CONFIG_UPDATE_BEFORE_SERVICE_START},          // 49
	{4401, UpdateProfileLocale, CONFIG_UPDATE_BEFORE_SERVICE_START},             // 50
	{4401, UpdateHttpSystemUser, CONFIG_UPDATE_BEFORE_SERVICE_START},            // 51
	{4402, UpdateIptablesDOS, CONFIG_UPDATE_BEFORE_NETWORK_START},               // 52
	{4403, UpdateWirelessConf, CONFIG_UPDATE_BEFORE_SERVICE_START},              // 53
	{4408, UpdateRootPasswordLock, CONFIG_UPDATE_BEFORE_SERVICE_START},          // 54
	{4414, UpdatePortConflict, CONFIG_UPDATE_BEFORE_SERVICE_START},              // 55
	{4416, UpdatePgsqlDumpScript, CONFIG_UPDATE_BEFORE_SERVICE_START},           // 56
	{4431, UpdateSmtpMailEnabled, CONFIG_UPDATE_BEFORE_SERVICE_START},           // 57
	{4432, UpdateImgBkpPort, CONFIG_UPDATE_BEFORE_SERVICE_START},                // 58
	{4436, UpdateSessionRememberDuration, CONFIG_UPDATE_BEFORE_SERVICE_START},   // 59
	{4437, UpdateEnableSmb2, CONFIG_UPDATE_BEFORE_SERVICE_START},                // 60
	{4438, UpdateRelaydConf, CONFIG_UPDATE_BEFORE_SERVICE_START},                // 61
	{4442, UpdateNTPRestrict, CONFIG_UPDATE_BEFORE_SERVICE_START},               // 62
	{4444, UpdateIndexFolderConf, CONFIG_UPDATE_BEFORE_SERVICE_START},           // 63
	{4444, UpdateDhcpPkgRemove, CONFIG_UPDATE_BEFORE_SERVICE_START},             // 64
	{4455, UpdateCMSSessionEntries, CONFIG_UPDATE_BEFORE_SERVICE_START},         // 65
	{4456, UpdateProfileReset, CONFIG_UPDATE_BEFORE_SERVICE_START},              // 66
	{4485, CheckNetBackupRepoMerge, CONFIG_UPDATE_BEFORE_SERVICE_START},         // 67
	{4702, UpdatePHPOpenBasedir, CONFIG_UPDATE_BEFORE_SERVICE_START},            // 68
	{4703, UpdateRemoveFetchAllCron, CONFIG_UPDATE_BEFORE_SERVICE_START},        // 69
	{4906, UpdatePHPOpenBasedirFix, CONFIG_UPDATE_BEFORE_SERVICE_START},         // 70
	{4911, UpdateISCSIFamilyLunConf, CONFIG_UPDATE_BEFORE_SERVICE_START},        // 71
	{4921, UpdateSSHPort, CONFIG_UPDATE_ROOT_FS_READY},                          // 72
	{4924, UpdateAFPConfMove, CONFIG_UPDATE_BEFORE_SERVICE_START},               // 73
	{4924, UpdateFTPSupportUTF8Remove, CONFIG_UPDATE_BEFORE_NETWORK_START},      // 74
	{4931, UpdateSyslogClientFormat, CONFIG_UPDATE_BEFORE_SERVICE_START},        // 75
	{4932, UpdateSambaLibDir, CONFIG_UPDATE_BEFORE_NETWORK_START},               // 76
	{4936, UpdateEmptyStep, CONFIG_UPDATE_BEFORE_NETWORK_START},                 // 77
	{4938, UpdatePkgTrustLevel, CONFIG_UPDATE_BEFORE_SERVICE_START},             // 78
	{4939, UpdateHAStateFiles, CONFIG_UPDATE_BEFORE_SERVICE_START},              // 79
	{4939, UpdateDDNSManual, CONFIG_UPDATE_BEFORE_SERVICE_START},                // 80
	{4941, UpdateCupsConfMove, CONFIG_UPDATE_BEFORE_SERVICE_START},               // 81
	{4943, UpdateBackupApps, CONFIG_UPDATE_BEFORE_SERVICE_START},                 // 82
	{4944, UpdateFTPChrootRule, CONFIG_UPDATE_BEFORE_NETWORK_START},             // 83
	{4952, UpdateSmb2MaxProtocol, CONFIG_UPDATE_BEFORE_NETWORK_START},           // 84
	{4956, UpdateRsyncUserEntry, CONFIG_UPDATE_BEFORE_NETWORK_START},            // 85
	{4960, UpdateAutoBlockConf, CONFIG_UPDATE_BEFORE_SERVICE_START},             // 86
	{4960, UpdateStrongPasswordEnable, CONFIG_UPDATE_BEFORE_SERVICE_START},      // 87
	{4962, UpdateGatewayDatabase, CONFIG_UPDATE_BEFORE_SERVICE_START},           // 88
	{4962, UpdateServiceCfg, CONFIG_UPDATE_ROOT_FS_READY},                       // 89
	{4973, UpdateSmmspGroupMembers, CONFIG_UPDATE_BEFORE_NETWORK_START},         // 90
	{4977, UpdateNsswitchHosts, CONFIG_UPDATE_BEFORE_SERVICE_START},             // 91
	{4977, UpdateNTPServerDefault, CONFIG_UPDATE_ROOT_FS_READY},                 // 92
	{4981, UpdateVhostErrorPage, CONFIG_UPDATE_BEFORE_SERVICE_START},            // 93
	{4981, UpdatePfConf, CONFIG_UPDATE_BEFORE_SERVICE_START},                    // 94
	{4981, UpdateAutoDownloadCron, CONFIG_UPDATE_ROOT_FS_READY},                 // 95
	{4983, UpdateSmtpConf, CONFIG_UPDATE_BEFORE_SERVICE_START},                  // 96
	{4984, UpdateSftpPort, CONFIG_UPDATE_ROOT_FS_READY},                         // 97
	{4986, UpdateRootDirMode, CONFIG_UPDATE_ROOT_FS_READY},                      // 98
	{4987, UpdateAppNotify, CONFIG_UPDATE_BEFORE_SERVICE_START},                 // 99
	{4989, UpdateSyslogServicePorts, CONFIG_UPDATE_BEFORE_SERVICE_START},        // 100
	{4996, UpdateVersionBkpServiceConf, CONFIG_UPDATE_ROOT_FS_READY},            // 101
	{5001, UpdateLogArchiveConf, CONFIG_UPDATE_BEFORE_SERVICE_START},            // 102
	{0, nullptr, CONFIG_UPDATE_ALL},
};

// Rows are grouped by neither event nor build: the event in the third field decides when a row is
// due, and position only orders rows that share an event. Before the space is assembled that gives
// rows 1 and 3, before the network starts rows 2, 4 and 7, and before the services start rows 5, 6
// and 8. A step added here meets its own earlier result at the next boot, so it must cope with
// work already done. The header declares the array without a size, so the null step is what marks
// its end; new rows go above it.
const CONFIG_UPDATE_ENTRY kBootEventTable[] = {
	{0, MigrateSetConfigureToNo, CONFIG_UPDATE_BEFORE_SPACE_ASSEMBLE},           // 1
	{0, MigrateCheckInfoMaxLanPort, CONFIG_UPDATE_BEFORE_NETWORK_START},         // 2
	{0, MigrateCheckDomainConf, CONFIG_UPDATE_BEFORE_SPACE_ASSEMBLE},            // 3
	{0, MigratePCIWifiBridge, CONFIG_UPDATE_BEFORE_NETWORK_START},               // 4
	{0, MigrateSataDeepSleep, CONFIG_UPDATE_BEFORE_SERVICE_START},               // 5
	{0, MigrateCheckSMBInterfaces, CONFIG_UPDATE_BEFORE_SERVICE_START},          // 6
	{0, MigrateDpkgStatusTruncate, CONFIG_UPDATE_BEFORE_NETWORK_START},          // 7
	{0, MigrateCMSSelfJoin, CONFIG_UPDATE_BEFORE_SERVICE_START},                 // 8
	{0, nullptr, CONFIG_UPDATE_ALL},
};
