// The rows of the main migration table built so far, as {row, build, event, step}: the row is
// its number in the complete table. Add a family's rows here in row order.
#pragma once

#include <vector>

#include "migration.h"
#include "migrations/steps.h"

namespace vexo::test::updater {

// Keeps two migration tables as plain data, one for the main steps and one for the boot-event
// steps, so that a test can name a step by number. A number handed to run_rows, such as 13 for
// UpdateSnmpdConf or 52 for UpdateIptablesDOS, matches the row field of the main table. The build
// is what a failure message shows: row 75 fails with "failed to exec 4931". The struct has no
// constructor, so each entry is filled by position, and as row and build are both int, swapping
// them would still compile.
struct MigrationRow {
	int row;
	int build;
	CONFIG_UPDATE_EVENT event;
	CONFIG_UPDATE_STEP step;
};

// Gives out a reference to one vector that is built on the first call and lives until the program
// ends, so callers may keep the reference. Being inline, the function can sit in a header used by
// several test files and they still share that one vector.
inline const std::vector<MigrationRow> &main_rows()
{
	// Short names keep each entry on one line; auto keeps the constant's own type, so the entries
	// need no cast to the event type.
	constexpr auto bss = CONFIG_UPDATE_BEFORE_SERVICE_START;
	constexpr auto bns = CONFIG_UPDATE_BEFORE_NETWORK_START;
	constexpr auto rfr = CONFIG_UPDATE_ROOT_FS_READY;
	// Rows count up from 1 without a gap, so row n sits at index n - 1. Builds do not rise
	// steadily (row 18 has 3199, row 19 has 3134) and they repeat (rows 11 and 12 share 2205), so
	// a build neither identifies a row nor allows a binary search. UpdateEmptyStep holds place 77,
	// which keeps the later numbers in line.
	static const std::vector<MigrationRow> rows = {
		{1, 0, bss, UpdateUnlinkManUtil},
		{2, 0, bss, UpdateUnlinkOldPHPConf},
		{3, 0, bss, UpdateCrondConf},
		{4, 0, bss, UpdateZoneInfo},
		{5, 2170, bss, UpdateSSLInterCrt},
		{6, 2173, bss, UpdateBkpConf},
		{7, 2177, bss, UpdateApacheAltPortConf},
		{8, 2178, bss, UpdateEventPassCrypted},
		{9, 2198, bss, UpdateSmbPasswd},
		{10, 2201, bss, UpdatePkgRcScripts},
		{11, 2205, bss, UpdateEventPassEncrypt},
		{12, 2205, bss, UpdateSMSPassEncrypt},
		{13, 2532, bss, UpdateSnmpdConf},
		{14, 2534, bss, UpdateRecycleBinConf},
		{15, 2558, bss, UpdateMailConfBackup},
		{16, 2615, bss, UpdateDomainDNS},
		{17, 2636, bss, UpdateDDNSHeartbeat},
		{18, 3199, bss, UpdateNTPConf},
		{19, 3134, bss, UpdateSmartTasks},
		{20, 3142, bss, UpdateGuestNetConf},
		{21, 3157, bss, UpdateNsswitchConf},
		{22, 3174, bss, UpdatePoweroffTask},
		{23, 3174, bss, UpdateTftpFirewallConf},
		{24, 3186, bss, UpdateSmbConfMaxProtocol},
		{25, 3187, bss, UpdateBackupCrontab},
		{26, 3202, bss, UpdateBackupSched},
		{27, 3716, bss, UpdateLogConvert},
		{28, 3736, bss, UpdateAutoupdateSched},
		{29, 3738, bns, UpdateHostname},
		{30, 3744, bss, UpdateDDNSConfDNSPod},
		{31, 3763, bss, UpdateSMSConf},
		{32, 3763, bss, UpdateFolderBaseMetadata},
		{33, 3767, bss, UpdateDiskWarningPercent},
		{34, 3768, bss, UpdateIpsecPath},
		{35, 3790, bss, UpdateOpenVPNClientConf},
		{36, 3792, bss, UpdateNFSv4Enable},
		{37, 3798, bss, UpdateDDNSPasswd},
		{38, 4000, bss, UpdateCMSAccountRename},
		{39, 4344, bss, UpdateShareDB},
		{40, 4351, bss, UpdatePHPConf},
		{41, 4355, bss, UpdateHttpdVhostConf},
		{42, 4356, bss, UpdatePostgresSystemUser},
		{43, 4356, bss, UpdateMysqlSystemUser},
		{44, 4359, bss, UpdateISCSIChapPassword},
		{45, 4366, bss, UpdateSyslogConf},
		{46, 4372, bss, UpdateLunBkpDestType},
		{47, 4383, bss, UpdateVhostUserConf},
		{48, 4386, bss, UpdateSmartLogs},
		{49, 4393, bss, UpdateBackupConfToRepo},
		{50, 4401, bss, UpdateProfileLocale},
		{51, 4401, bss, UpdateHttpSystemUser},
		{52, 4402, bns, UpdateIptablesDOS},
		{53, 4403, bss, UpdateWirelessConf},
		{54, 4408, bss, UpdateRootPasswordLock},
		{55, 4414, bss, UpdatePortConflict},
		{56, 4416, bss, UpdatePgsqlDumpScript},
		{57, 4431, bss, UpdateSmtpMailEnabled},
		{58, 4432, bss, UpdateImgBkpPort},
		{59, 4436, bss, UpdateSessionRememberDuration},
		{60, 4437, bss, UpdateEnableSmb2},
		{61, 4438, bss, UpdateRelaydConf},
		{62, 4442, bss, UpdateNTPRestrict},
		{63, 4444, bss, UpdateIndexFolderConf},
		{64, 4444, bss, UpdateDhcpPkgRemove},
		{65, 4455, bss, UpdateCMSSessionEntries},
		{66, 4456, bss, UpdateProfileReset},
		{67, 4485, bss, CheckNetBackupRepoMerge},
		{68, 4702, bss, UpdatePHPOpenBasedir},
		{69, 4703, bss, UpdateRemoveFetchAllCron},
		{70, 4906, bss, UpdatePHPOpenBasedirFix},
		{71, 4911, bss, UpdateISCSIFamilyLunConf},
		{72, 4921, rfr, UpdateSSHPort},
		{73, 4924, bss, UpdateAFPConfMove},
		{74, 4924, bns, UpdateFTPSupportUTF8Remove},
		{75, 4931, bss, UpdateSyslogClientFormat},
		{76, 4932, bns, UpdateSambaLibDir},
		{77, 4936, bns, UpdateEmptyStep},
		{78, 4938, bss, UpdatePkgTrustLevel},
		{79, 4939, bss, UpdateHAStateFiles},
		{80, 4939, bss, UpdateDDNSManual},
		{81, 4941, bss, UpdateCupsConfMove},
		{82, 4943, bss, UpdateBackupApps},
		{83, 4944, bns, UpdateFTPChrootRule},
		{84, 4952, bns, UpdateSmb2MaxProtocol},
		{85, 4956, bns, UpdateRsyncUserEntry},
		{86, 4960, bss, UpdateAutoBlockConf},
		{87, 4960, bss, UpdateStrongPasswordEnable},
		{88, 4962, bss, UpdateGatewayDatabase},
		{89, 4962, rfr, UpdateServiceCfg},
		{90, 4973, bns, UpdateSmmspGroupMembers},
		{91, 4977, bss, UpdateNsswitchHosts},
		{92, 4977, rfr, UpdateNTPServerDefault},
		{93, 4981, bss, UpdateVhostErrorPage},
		{94, 4981, bss, UpdatePfConf},
		{95, 4981, rfr, UpdateAutoDownloadCron},
		{96, 4983, bss, UpdateSmtpConf},
		{97, 4984, rfr, UpdateSftpPort},
		{98, 4986, rfr, UpdateRootDirMode},
		{99, 4987, bss, UpdateAppNotify},
		{100, 4989, bss, UpdateSyslogServicePorts},
		{101, 4996, rfr, UpdateVersionBkpServiceConf},
		{102, 5001, bss, UpdateLogArchiveConf},
	};
	return rows;
}

// The boot-event table's rows built so far.
inline const std::vector<MigrationRow> &boot_event_rows()
{
	// This table also needs the space-assemble event, which no entry of the main table uses.
	constexpr auto bss = CONFIG_UPDATE_BEFORE_SERVICE_START;
	constexpr auto bns = CONFIG_UPDATE_BEFORE_NETWORK_START;
	constexpr auto bsa = CONFIG_UPDATE_BEFORE_SPACE_ASSEMBLE;
	// Numbering starts at 1 again, so a row number means something only together with its table:
	// row 5 is MigrateSataDeepSleep here and UpdateSSLInterCrt in the main table. Each entry has
	// build 0, so only the row and the step tell them apart.
	static const std::vector<MigrationRow> rows = {
		{1, 0, bsa, MigrateSetConfigureToNo},
		{2, 0, bns, MigrateCheckInfoMaxLanPort},
		{3, 0, bsa, MigrateCheckDomainConf},
		{4, 0, bns, MigratePCIWifiBridge},
		{5, 0, bss, MigrateSataDeepSleep},
		{6, 0, bss, MigrateCheckSMBInterfaces},
		{7, 0, bns, MigrateDpkgStatusTruncate},
		{8, 0, bss, MigrateCMSSelfJoin},
	};
	return rows;
}

} // namespace vexo::test::updater
