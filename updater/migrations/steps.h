// The settings-migration steps, by family. Each family is one source in this folder (named after
// the family: accounts.cpp, network.cpp, ...) holding its steps as plain functions without
// arguments that read and rewrite the files they work on and return a negative value for a
// failure; a failed step never stops the others. A family's steps are declared here under its
// name and registered by their rows in tables.cpp.
#pragma once

#include <cstddef>
#include <cstdio>

#include "migration.h"
#include "vexocore/szhash.h"
#include "vexosdk/share.h"

// Helpers the families share.

struct json_object;

// Replaces the first line of szFile that holds szPattern with szLine, or appends szLine at the
// end when no line holds it: 0 or -1 (logged).
int UPDTFileLineSet(const char *szFile, const char *szPattern, const char *szLine);
// The first index at or after start where szText holds ch; -1 when none does (also when start
// is at or beyond the end of the text).
int UPDTStrIndexOfChar(const char *szText, char ch, int start);
// Writes the account script for one service account into a new file of root's own, mode 0700,
// whose path it stores in szPath (cbPath bytes, at least 27): 0, or -1 when the file cannot be
// created or written (none is left then).
int UPDTSystemUserScriptWrite(const char *szName, unsigned uid, unsigned gid, const char *szHome,
			      const char *szShell, char *szPath, size_t cbPath);
// Rewrites the web login session file under its lock: every record that parses as a JSON object
// is handed to change, which returns true when it changed the record (it is then written as its
// JSON text); other records are kept as read, lines that are not JSON objects are dropped. 0
// (also without a session file, when nothing is created), or -1 with the file as it was.
int session_file_rewrite(bool (*change)(json_object *record));
// The same rewrite keeping only the records that keep accepts, every one written as its JSON
// text; the others and the lines that are not JSON objects are dropped.
int session_file_filter(bool (*keep)(json_object *record));

// Rewrites one S.M.A.R.T. test log in place under its lockf lock: the lines of disks keyed by
// the disk's serial number ("<serial>_TIME=..."), a line whose disk does not answer kept, lines
// of new tests and any other lines dropped. 0 (also without the file), -1 when it cannot be
// opened, locked or written.
int UPDTSmartLogConvert(const char *szPath);

// Settings clean-up, S.M.A.R.T. logs, the scheduled power-off and the cluster's state files
// (cleanup.cpp).
int UpdateUnlinkManUtil();
int UpdateUnlinkOldPHPConf();
int UpdateCrondConf();
int UpdateSmartLogs();
int UpdatePoweroffTask();
int UpdateHAStateFiles();

// The time zone and the NTP client (time.cpp).
int UpdateZoneInfo();
int UpdateNTPServerDefault();
int UpdateNTPRestrict();
int UpdateNTPConf();

// System accounts (accounts.cpp).
int UpdateCMSAccountRename();
int UpdatePostgresSystemUser();
int UpdateMysqlSystemUser();
int UpdateHttpSystemUser();
int UpdateRootPasswordLock();
int UpdateRsyncUserEntry();
int UpdateSmmspGroupMembers();
int UpdateRootDirMode();

// Login security, the login session file and the shell profile (login.cpp).
int UpdateProfileLocale();
int UpdateSessionRememberDuration();
int UpdateCMSSessionEntries();
int UpdateProfileReset();
int UpdateAutoBlockConf();
int UpdateStrongPasswordEnable();

// SMB, domain and name-service settings (smb.cpp).
int UpdateSmbPasswd();
// The DNS server that a domain join had set: VEXONetDNSSet's result, 0 without one.
int UpdateDomainDNS();
int UpdateNsswitchConf();
int UpdateSmbConfMaxProtocol();
int UpdateEnableSmb2();
int UpdateSambaLibDir();
int UpdateSmb2MaxProtocol();
int UpdateNsswitchHosts();
// Drops "max protocol" from [global] of an smb.conf, whose section is then written again from
// its pairs: 0 (also when there was none) or -1.
int RemoveSmbMaxProtocol(const char *szFile);

// The boot-event steps, run at their events on every boot (boot_events.cpp).
// Whether smb.conf makes the appliance a domain member (1) or not (0, also when it cannot be
// read, which is logged).
int UPDTDomainEnabledGet();
// Leaves the domain for the workgroup without restarting the file services and turns the home
// folders off: 0 or -1.
int UPDTDomainConfClear();
int MigrateSetConfigureToNo();
int MigrateCheckInfoMaxLanPort();
int MigrateCheckDomainConf();
int MigratePCIWifiBridge();
int MigrateSataDeepSleep();
int MigrateCheckSMBInterfaces();
int MigrateDpkgStatusTruncate();
int MigrateCMSSelfJoin();
// The web server, PHP and the intermediate certificate (webserver.cpp).
int UpdateSSLInterCrt();
int UpdateApacheAltPortConf();
int UpdatePHPConf();
int UpdateHttpdVhostConf();
int UpdateVhostUserConf();
int UpdatePHPOpenBasedir();
int UpdatePHPOpenBasedirFix();
// 1, which is no failure, when either user virtual-host file could not be edited.
int UpdateVhostErrorPage();
// Add-on packages and the automatic update's crontab jobs (packages.cpp).
// -1 when no start script was found at all.
int UpdatePkgRcScripts();
int UpdateMailConfBackup();
int UpdateAutoupdateSched();
int UpdateRemoveFetchAllCron();
int UpdatePkgTrustLevel();
int UpdateAutoDownloadCron();
int UpdateDhcpPkgRemove();

// The mail and SMS notification settings and their stored passwords (notification.cpp).
// Scrambles the text (without its terminating zero) into buf, zero-filled over cb bytes first:
// the cipher's result, or -1 (logged) when the text does not fit with a terminator.
int BufCryptString(const char *szText, char *buf, int cb);
int UpdateEventPassCrypted();
int UpdateEventPassEncrypt();
int UpdateSMSPassEncrypt();
int UpdateSMSConf();
int UpdateSmtpMailEnabled();
int UpdateSmtpConf();
int UpdateAppNotify();

// The dynamic DNS provider file (ddns.cpp). The steps return 0 in every case.
int UpdateDDNSHeartbeat();
int UpdateDDNSConfDNSPod();
int UpdateDDNSPasswd();
int UpdateDDNSManual();

// Network settings: host name, IPsec, VPN client, relay and port forwarding (network.cpp).
int UpdateHostname();
int UpdateIpsecPath();
int UpdateOpenVPNClientConf();
int UpdateRelaydConf();
int UpdateEmptyStep();
int UpdatePfConf();
// The guest network of models with the PCI wireless card, from the LAN bridge's address and
// mask: 0 in every case but an unforeseen failure.
int UpdateGuestNetConf();
// The gateway and the DNS server as sections of the gateway database, one per interface with a
// static address: 0, or -1 when the interface folder cannot be read.
int UpdateGatewayDatabase();

// The wireless settings (wireless.cpp). The topology word of the appliance settings in its
// present vocabulary: 0, or -1 when it cannot be worked out or written.
int UpdateNetTopology();
// The client profiles of wireless.conf, and the access points of wireless_ap.conf, appended to
// the files of the wifi folder: 0, or -1 at the first record that cannot be read or written.
int ConvertWifiClientConf();
int ConvertWifiApConf();
int UpdateWirelessConf();
// The old backup task files, their schedules and the disk-test schedule (backup_tasks.cpp).
int UpdateBkpConf();
int UpdateSmartTasks();
int UpdateBackupCrontab();
int UpdateBackupSched();
int UpdateFolderBaseMetadata();
int UpdateLunBkpDestType();
int UpdateBackupApps();
// Marks the folder of a folder-based backup whose archived path (volume, share, folder) lies
// below the entry of the share at szSharePath for a metadata update: 0 (also for a whole share,
// which gets no marker), or -1 for a missing argument, a path that is not below its volume or
// holds a component that is not a plain name, or a marker that cannot be made.
int MarkFolderBaseBackup(const char *szSharePath, const char *szEntry, const char *szArchivedPath);

// The backup settings' move to repositories and tasks (updater_lib.cpp).
int UpdateBackupConfToRepo();
int CheckNetBackupRepoMerge();
// Converts one old file of kind "Local", "Network" or "Amazon S3" into repositories and tasks
// appended to szTaskFile and last results appended to szLastFile, numbered after the counts in
// *pRepos and *pTasks (which grow by this file's records), and moves it into the backup folder:
// 0 (also for a file without sections, left in place) or -1.
int ConvertBkpConfToRepoTask(const char *szKind, const char *szOld, const char *szTaskFile, const char *szLastFile,
			     int *pRepos, int *pTasks);
// The network form of one old section: 1 converted, 0 skipped for a missing value, -1.
int ConvertNetBkpSection(const char *szSection, const VLIBSZHASH *pSection,
			 VLIBSZHASH **ppRepo, VLIBSZHASH **ppTask, VLIBSZHASH **ppResult);
// -1 when either hash lacks the key, else the byte comparison of the two values.
int CompareHashValue(const char *szKey, const VLIBSZHASH *pHashA, const VLIBSZHASH *pHashB);
// The value in double quotes in the heap buffer *pszBuf of *pcbBuf bytes (replaced by a larger
// zeroed one when too small): 0, or -1.
int SetQuotedValue(const char *szValue, char **pszBuf, int *pcbBuf);
// The text with a backslash before each double quote and backslash: 0, or -1 when it does not
// fit in cbDst bytes with its terminator (or the pointers are null or the same).
int EscapeQuote(const char *szSrc, char *szDst, int cbDst);
// A JSON array text of the colon-separated, colon-encoded folder list, or of the comma-separated
// application ids, in the caller's heap buffer (which may be replaced): 0 or -1.
int ConvertFolderListToJson(const char *szList, char **pszBuf, int *pcbBuf);
int ConvertAppListToJson(const char *szList, char **pszBuf, int *pcbBuf);
// "%Y/%m/%d %R" local time as seconds since the epoch, in decimal, into 32 bytes: 0 or -1.
int ConvertTimeToEpoch(const char *szText, char *szOut);
// The appliance name: host name without domain, "_", the first interface's MAC in upper-case
// hex, into 80 bytes: 0 or -1.
int GetHostnameMacName(char *szOut);
// Points the scheduler task schedId at the backup task's run: 0 or -1.
int UpdateBackupSchedCmd(long schedId, int taskNumber);

// Firewall service descriptions, service ports and the services' settings (services.cpp).
int UpdateSnmpdConf();
int UpdateTftpFirewallConf();
int UpdateIptablesDOS();
int UpdatePortConflict();
int UpdateImgBkpPort();
int UpdateSSHPort();
int UpdateServiceCfg();
int UpdateSftpPort();
int UpdateSyslogServicePorts();
int UpdateVersionBkpServiceConf();
// Sets szKey of the appliance settings to szValue when it holds exactly "412", and tells the
// administrators of it under szLabel: 0, or -1 when the setting cannot be written.
int ResetConflictPort(const char *szLabel, const char *szKey, const char *szValue);

// The record-based logs as text files, and the log service's settings (logs.cpp).
int UpdateLogConvert();
int UpdateSyslogConf();
int UpdateSyslogClientFormat();
int UpdateLogArchiveConf();

// The file services' settings and the external-disk warning thresholds (storage.cpp).
int UpdateDiskWarningPercent();
int UpdateNFSv4Enable();
int UpdateISCSIChapPassword();
int UpdatePgsqlDumpScript();
int UpdateIndexFolderConf();
int UpdateISCSIFamilyLunConf();
int UpdateAFPConfMove();
int UpdateFTPSupportUTF8Remove();
int UpdateCupsConfMove();
int UpdateFTPChrootRule();

// The share database rebuilt from smb.conf and the per-share recycle bins (shares.cpp).
int UpdateRecycleBinConf();
int UpdateShareDB();
// Stores the share of one smb.conf section (its key/value pairs) in the database: 0, or -1 for a
// missing argument, an empty section or a record that cannot be built or stored.
int ShareDBSetOne(VEXOSHAREDB *db, const VLIBSZHASH *section, const char *szName);
// Stores every share section of an opened smb.conf, reserved sections and sections that do not
// parse left out: 0 when the file was read to its end, else -1.
int RebuildShareDBFromConf(FILE *fp, VEXOSHAREDB *db);
