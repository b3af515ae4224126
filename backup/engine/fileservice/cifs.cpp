// The Windows file service's settings: whether it serves, the WINS server, the highest SMB
// protocol, opportunistic locking, the local master browser, the transfer log and the
// file-service members of the SMB advanced options.
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

#include "util/config_rows.hpp"
#include "util/sqlite.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_fileservice.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/info.h"
#include "vexoos/account.h"
#include "vexoos/list.h"
#include "vexosdk/log.h"
#include "vexosdk/service.h"
#include "vexosdk/user.h"
#include "service_record.hpp"

namespace {

namespace config = vexo::confbkp::config;

constexpr char kSmbConf[] = "/usr/vexo/etc/smb.conf";
constexpr char kInfo[] = "/etc/vexoinfo.conf";

constexpr unsigned kEventWinsCleared = 0x11800501;
constexpr unsigned kEventWinsDhcp = 0x11800502;
constexpr unsigned kEventWinsSet = 0x11800503;
constexpr unsigned kEventOn = 0x11800508;
constexpr unsigned kEventOff = 0x11800509;
constexpr unsigned kEventUserPassword = 0x11800E0A;
constexpr unsigned kEventUserExpiry = 0x11800E03;

// The integer members of the advanced options that the service carries, by key.
struct AdvInt {
	const char *key;
	// A pointer to member, so one loop in the query can fill whichever option the key names.
	int VEXOSMBADVCONF::*field;
};
// Only the query uses this table. The export names the same keys one by one, so a new option has
// to be added in both places or it is written and never read back. The veto file list is text and
// has its own branch in the query.
constexpr AdvInt kAdvInts[] = {
	{"CIFS_Symlinks", &VEXOSMBADVCONF::bFollowSymlinks},
	{"CIFS_Widelinks", &VEXOSMBADVCONF::bWideLinks},
	{"CIFS_Msdfs", &VEXOSMBADVCONF::bMsdfsRoot},
	{"CIFS_Enable_Vetofiles", &VEXOSMBADVCONF::bEnableVetoFiles},
	{"CIFS_Level", &VEXOSMBADVCONF::logLevel},
	{"CIFS_DIR_Sort", &VEXOSMBADVCONF::bDirsort},
	{"CIFS_Reset_On_Zero_Vc", &VEXOSMBADVCONF::bResetOnZeroVc},
	{"CIFS_UnixMask", &VEXOSMBADVCONF::bMasks},
	{"CIFS_Disable_Shadow_Copy", &VEXOSMBADVCONF::bDisableShadowCopy},
};

// Whether a file's key (plain, not by section) is exactly "yes"; -1 when it cannot be read.
// A value too long for size bytes is no "yes".
int key_is_yes(const char *file, const char *key, int size)
{
	// size must not exceed these 128 bytes; the callers here pass 64.
	char value[128] = "";
	if (VLIBCFileGetKeyValue(file, key, value, size, 0) < 0)
		return VLIBCErrGet() == VLIBC_ERR_BUF_TOO_SMALL ? 0 : -1;
	return std::strcmp(value, "yes") == 0 ? 1 : 0;
}

// The "max protocol" of [global], or "NT1" when it cannot be read.
void max_protocol(char *buf, int size)
{
	// Any nonzero result replaces the buffer with "NT1", so callers always get a name and never an
	// error.
	if (VLIBCFileGetSectionValue(kSmbConf, "global", "max protocol", buf, size) != 0)
		std::snprintf(buf, static_cast<std::size_t>(size), "NT1");
}

// A protocol name as smb.conf takes it: capitals, digits and "_" only.
bool protocol_word(const char *text)
{
	// An empty name is refused here, so the import tests for one first. "SMB2_10" passes, while
	// "smb2" or a name with a space or line break does not.
	if (!*text)
		return false;
	for (const char *p = text; *p; p++)
		if (!((*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '_'))
			return false;
	return true;
}

// The result of the log call is dropped: an event that cannot be written does not fail the restore
// step.
void event(unsigned id, const char *word)
{
	vexo::across([&] { return VEXOLogSet1(VEXO_LOG_TYPE_SYSTEM2, VEXO_LOG_LEVEL_INFO, id, word, "", "", ""); });
}

bool windows_file_service(const CONFBKP_CIFS &c)
{
	const int on = c.isEnableWinFileService ? 1 : 0;
	// A service already in the wanted state is left alone. A negative answer equals neither 0 nor
	// 1, so the run key is then written.
	if (vexo::across([] { return VLIBServiceIsEnabled("samba"); }) == on)
		return true;
	// The run key takes 1 for on and 2 for off.
	if (vexo::across([&] { return VLIBServicecfgRunKeySet("samba", on ? 1 : 2); }) < 0) {
		CONFBKP_ERR("Failed to save runsamba info to vexoinfo.conf.");
		return false;
	}
	return true;
}

bool wins_server(const CONFBKP_CIFS &c)
{
	// Null means the backup had no WINS row, unlike an empty text, which is a real setting and
	// clears the server.
	if (!c.szWinsServer) {
		CONFBKP_ERR("Paremeter error!");
		return false;
	}
	char live[64] = "";
	if (vexo::across([&] { return VEXOWinsGet(live, sizeof live); }) != 0) {
		CONFBKP_ERR("Failed to get wins server.");
		return false;
	}
	// An unchanged server is neither written nor logged.
	if (std::strcmp(live, c.szWinsServer) == 0)
		return true;
	if (vexo::across([&] { return VEXOWinsSet(c.szWinsServer); }) != 0) {
		CONFBKP_ERR("Failed to set wins server.");
		return false;
	}
	// An empty address was just set, so the event for a cleared server is logged, without a word.
	if (!*c.szWinsServer) {
		event(kEventWinsCleared, "");
		return true;
	}
	// Starts empty and the result of the read is ignored, because it only picks the event: unless
	// the key reads "dhcp" in any case, the server is logged as set by hand.
	char how[64] = "";
	vexo::across([&] { return VLIBCFileGetKeyValue(kInfo, "wins", how, sizeof how, 0); });
	event(strcasecmp(how, "dhcp") == 0 ? kEventWinsDhcp : kEventWinsSet, c.szWinsServer);
	return true;
}

bool protocol(const CONFBKP_CIFS &c)
{
	// Empty when the backup had neither a CIFS_Max_Protocol nor a CIFS_SMB2 row, or an empty
	// protocol name.
	if (!c.szMaxProtocol[0]) {
		CONFBKP_ERR("Paremeter error!");
		return false;
	}
	char live[64];
	vexo::across([&] {
		max_protocol(live, sizeof live);
		return 0;
	});
	// A setting that cannot be read counts as "NT1", so restoring "NT1" over it writes nothing,
	// while restoring "SMB2_10" does.
	if (std::strcmp(live, c.szMaxProtocol) == 0)
		return true;
	if (vexo::across([&] {
		    return VLIBCFileSetSectionValue(kSmbConf, "global", "max protocol", c.szMaxProtocol, "%s = %s \n");
	    }) != 0) {
		CONFBKP_ERR("Failed to save max protocol info to smb.conf.");
		return false;
	}
	return true;
}

// A yes/no setting of "/etc/vexoinfo.conf" with its on and off events.
bool info_switch(const char *key, int backup, const char *word, const char *readFail, const char *setFail)
{
	const int live = vexo::across([&] { return key_is_yes(kInfo, key, 64); });
	if (live < 0) {
		CONFBKP_ERR("%s", readFail);
		return false;
	}
	// Any nonzero backup value becomes 1 so that it can be compared with live, which is 0 or 1 at
	// this point. An equal state returns before the write and logs no event.
	const int on = backup ? 1 : 0;
	if (live == on)
		return true;
	if (vexo::across([&] { return VLIBCINFOSetKeyValue(key, on ? "yes" : "no"); }) < 0) {
		CONFBKP_ERR("%s", setFail);
		return false;
	}
	// word names the setting in the event, since the on and off event numbers are shared by all
	// switches.
	event(on ? kEventOn : kEventOff, word);
	return true;
}

// The local master browser needs "guest" without a password or an expiry.
bool guest_without_password(VLIBCMRESULT *result)
{
	VEXOUSER *guest = nullptr;
	// Success without a record is treated as a failure too, because the fields are changed through
	// the pointer below.
	if (vexo::across([&] { return VEXOUserGet("guest", &guest); }) != 0 || !guest) {
		CONFBKP_ERR("Failed to get GUEST info.");
		return false;
	}
	struct Free {
		VEXOUSER *u;
		~Free() { VEXOUserFree(u); }
	} release{guest};
	// passwd takes a writable char pointer, so a string literal would not do. Static storage keeps
	// the array valid until VEXOUserFree has run at the end of the function.
	static char kEmpty[] = "";
	guest->passwd = kEmpty;
	guest->expire = -1;
	// Current names and new records are parallel arrays of one entry each; the account keeps its
	// name and only its password and expiry change.
	const char *const old[] = {"guest"};
	VEXOUSER *const users[] = {guest};
	if (vexo::across([&] { return VEXOUserSet(old, users, 1, result); }) != 0) {
		CONFBKP_ERR("Failed to set GUEST account!");
		return false;
	}
	// Both events are logged only after the one call that changed both fields has succeeded.
	event(kEventUserPassword, "guest");
	event(kEventUserExpiry, "guest");
	return true;
}

bool local_master_browser(const CONFBKP_CIFS &c)
{
	// Allocated before anything is changed, so running out of memory cannot leave the browser
	// switched on with the guest step undone.
	VLIBCMRESULT *result = vexo::across([] { return VLIBCMResultAlloc(); });
	if (!result)
		return false;
	struct Free {
		VLIBCMRESULT *r;
		~Free() { VLIBCMResultFree(r); }
	} release{result};
	const int live = vexo::across([] { return key_is_yes(kSmbConf, "local master", 64); });
	if (live < 0) {
		CONFBKP_ERR("Failed to get samba local master browser info.");
		return false;
	}
	const int on = c.isEnableLocalMasterBrowser ? 1 : 0;
	// An unchanged state returns here, so guest is not touched when the browser was already on.
	if (live == on)
		return true;
	if (vexo::across([&] { return VEXOWinsSetSectionKey("global", "local master", on ? "yes" : "no"); }) < 0) {
		CONFBKP_ERR("Failed to save info to smb.conf.");
		return false;
	}
	event(on ? kEventOn : kEventOff, "Local Master Browser");
	confbkp_message(3, "%s:%d WARRING : enable LMB also need to enable guest with no passwd.", VEXO_SRC_FILE,
			__LINE__);
	// Switching the browser off leaves the guest account as it is; switching it on succeeds only
	// if guest could be changed as well.
	return !on || guest_without_password(result);
}

} // namespace

// The WINS server is the only member allocated separately; the protocol name and veto list are
// arrays inside the record. The cleared pointer makes a second call harmless.
extern "C" int VEXOConfbkpCIFSDestory(CONFBKP_CIFS *pCifs)
{
	if (!pCifs) {
		CONFBKP_ERR("Bad parameter!");
		return -1;
	}
	std::free(pCifs->szWinsServer);
	pCifs->szWinsServer = nullptr;
	return 0;
}

// Clears the record without freeing it, so it must not still hold a WINS server from an earlier
// query. On success the caller releases it with VEXOConfbkpCIFSDestory.
extern "C" int VEXOConfbkpCIFSQuery(VEXO_CONFBKP *pConfbkp, CONFBKP_CIFS *pCifs)
{
	CONFBKP_REQUIRE(pConfbkp && pCifs, "Paremeter error!");
	return vexo::guard(-1, [&] {
		*pCifs = CONFBKP_CIFS{};
		// Makes the result independent of row order. With CIFS_SMB2 = 1 and CIFS_Max_Protocol =
		// "SMB3", the name wins whichever row comes first: it overwrites an earlier "SMB2_10", and
		// a later CIFS_SMB2 is ignored.
		bool maxSeen = false;
		const int rc = CONFBKP_CONFIG_READ(pConfbkp, config::kTable, "CIFS_", [&](const char *key, const char *value) {
			bool ok = key && value;
			if (ok && !std::strcmp(key, "CIFS_Max_Protocol")) {
				// A protocol name longer than the field is refused, never cut to another one.
				ok = vexo::confbkp::copy_field(pCifs->szMaxProtocol, sizeof pCifs->szMaxProtocol, value);
				maxSeen = true;
			} else if (ok && !std::strcmp(key, "CIFS_SMB2")) {
				// A backup with only this older switch still gets a protocol: 1 gives "SMB2_10"
				// and 0 gives "NT1".
				if (!maxSeen)
					std::snprintf(pCifs->szMaxProtocol, sizeof pCifs->szMaxProtocol, "%s",
						      config::to_int(value) ? "SMB2_10" : "NT1");
			} else if (ok && !std::strcmp(key, "CIFS_Enable_Win_File_Service")) {
				pCifs->isEnableWinFileService = config::to_int(value);
			} else if (ok && !std::strcmp(key, "CIFS_WinsServer")) {
				// A repeated key frees the earlier copy and the last row wins. If strdup fails,
				// the field is null before the throw.
				std::free(pCifs->szWinsServer);
				if (!(pCifs->szWinsServer = ::strdup(value)))
					throw std::bad_alloc();
			} else if (ok && !std::strcmp(key, "CIFS_Optimize_DB")) {
				pCifs->isOptimizeDB = config::to_int(value);
			} else if (ok && !std::strcmp(key, "CIFS_Enable_Local_Master_Browser")) {
				pCifs->isEnableLocalMasterBrowser = config::to_int(value);
			} else if (ok && !std::strcmp(key, "CIFS_Enable_Transfer_Log")) {
				pCifs->isEnableTransferLog = config::to_int(value);
			} else if (ok && !std::strcmp(key, "CIFS_Vetofiles")) {
				ok = vexo::confbkp::copy_field(pCifs->advConf.szVetoFiles, sizeof pCifs->advConf.szVetoFiles, value);
			} else if (ok) {
				// A key found in no branch and not in the table is skipped, so an unknown CIFS_
				// row does not fail the query.
				for (const AdvInt &a : kAdvInts)
					if (!std::strcmp(key, a.key))
						pCifs->advConf.*a.field = config::to_int(value);
			}
			if (!ok)
				CONFBKP_ERR(" Failed to get cifs config info from import DB ");
			return ok;
		});
		if (rc != 0) {
			// Frees a WINS server read before the failing row, so the caller has nothing to
			// release after -1.
			VEXOConfbkpCIFSDestory(pCifs);
			return -1;
		}
		return 0;
	});
}

extern "C" int VEXOConfbkpCIFSExport(VEXO_CONFBKP *pConfbkp)
{
	CONFBKP_REQUIRE(pConfbkp, "Paremeter error!");
	return vexo::guard(-1, [&] {
		// Nothing in this record is allocated, as the WINS server stays in a local buffer, so no
		// release is needed on any return.
		CONFBKP_CIFS c{};
		c.isEnableWinFileService = vexo::across([] { return VLIBServiceIsEnabled("samba"); });
		char wins[128] = "";
		if (vexo::across([&] { return VEXOWinsGet(wins, sizeof wins); }) != 0) {
			CONFBKP_ERR("Failed to get wins server");
			return -1;
		}
		char proto[128];
		vexo::across([&] {
			max_protocol(proto, sizeof proto);
			return 0;
		});
		// kept in the record's 32 bytes, as the backup has always carried it
		const std::size_t n = ::strnlen(proto, sizeof c.szMaxProtocol - 1);
		// At most 31 characters are copied, which leaves room for the terminator; "SMB2_10" gives
		// n = 7 and is kept whole.
		std::memcpy(c.szMaxProtocol, proto, n);
		c.szMaxProtocol[n] = '\0';
		if ((c.isOptimizeDB = vexo::across([] { return key_is_yes(kInfo, "oplock_disabled", 64); })) < 0) {
			CONFBKP_ERR("Failed to optimize cifs db info.");
			return -1;
		}
		if ((c.isEnableLocalMasterBrowser = vexo::across([] { return key_is_yes(kSmbConf, "local master", 64); })) < 0) {
			CONFBKP_ERR("Failed to get samba local master browser info.");
			return -1;
		}
		if ((c.isEnableTransferLog = vexo::across([] { return key_is_yes(kInfo, "smbxferlog", 64); })) < 0) {
			CONFBKP_ERR("Failed to get enable smb transfer log info.");
			return -1;
		}
		// Fills the whole options structure in one call; the rows below take only the members the
		// service carries.
		if (vexo::across([&] { return VEXOSMBAdvConfGet(&c.advConf); }) < 0) {
			CONFBKP_ERR("Failed to get samba advance info.");
			return -1;
		}
		const VEXOSMBADVCONF &a = c.advConf;
		// Gathered after all live reads that can fail, so an error above writes no CIFS rows.
		config::Rows rows;
		rows.add("CIFS_Enable_Win_File_Service", c.isEnableWinFileService);
		rows.add("CIFS_WinsServer", wins);
		rows.add("CIFS_Optimize_DB", c.isOptimizeDB);
		rows.add("CIFS_Enable_Local_Master_Browser", c.isEnableLocalMasterBrowser);
		rows.add("CIFS_Enable_Transfer_Log", c.isEnableTransferLog);
		rows.add("CIFS_Symlinks", a.bFollowSymlinks);
		rows.add("CIFS_Widelinks", a.bWideLinks);
		rows.add("CIFS_Msdfs", a.bMsdfsRoot);
		rows.add("CIFS_Enable_Vetofiles", a.bEnableVetoFiles);
		rows.add("CIFS_Vetofiles", a.szVetoFiles);
		rows.add("CIFS_Level", a.logLevel);
		rows.add("CIFS_DIR_Sort", a.bDirsort);
		rows.add("CIFS_Reset_On_Zero_Vc", a.bResetOnZeroVc);
		// Written beside the full name for readers that know only the switch: "SMB3" is stored as
		// 1 and "NT1" as 0. The query here prefers the name.
		rows.add("CIFS_SMB2", std::strcmp(c.szMaxProtocol, "NT1") != 0 ? 1 : 0);
		rows.add("CIFS_Max_Protocol", c.szMaxProtocol);
		rows.add("CIFS_UnixMask", a.bMasks);
		// The row exists only where share snapshots are supported; without it the query leaves the
		// option at 0.
		if (vexo::across([] { return VLIBCSupportGet("support_share_snapshot"); }))
			rows.add("CIFS_Disable_Shadow_Copy", a.bDisableShadowCopy);
		if (rows.exec(pConfbkp) != 0) {
			CONFBKP_ERR("CIFS DB insert failed!");
			return -1;
		}
		return 0;
	});
}

extern "C" int VEXOConfbkpCIFSImport(VEXO_CONFBKP *pConfbkp)
{
	CONFBKP_REQUIRE(pConfbkp, "Paremeter error!");
	return vexo::guard(-1, [&] {
		CONFBKP_CIFS c{};
		// Releases the record on every way out of the lambda. After a failed query the record is
		// already empty, and releasing it again does nothing.
		struct Release {
			CONFBKP_CIFS &r;
			~Release() { VEXOConfbkpCIFSDestory(&r); }
		} release{c};
		if (VEXOConfbkpCIFSQuery(pConfbkp, &c) != 0) {
			CONFBKP_ERR("Failed to VEXOConfbkpCIFSQuery!");
			return -1;
		}
		// Both texts end up in smb.conf, whose settings can run programs as root: a backup
		// that would add lines of its own restores nothing of the service.
		CONFBKP_REQUIRE((!c.szMaxProtocol[0] || protocol_word(c.szMaxProtocol)) &&
					(!c.szWinsServer || config::plain_text(c.szWinsServer)),
				"Refused the backup's SMB protocol or WINS server");
		// From here on the steps are independent: a failure is logged, the next step still runs
		// and the import returns 0. Only a failed query or a refused text above stops it.
		if (!windows_file_service(c))
			CONFBKP_ERR("CIFSWindowsFileServiceRestore() Failed!");
		// Runs even when the file service is off in the backup, as the other settings are restored
		// regardless of that switch.
		if (!wins_server(c))
			CONFBKP_ERR("CIFSWinsServerRestore() Failed!");
		if (!protocol(c))
			CONFBKP_ERR("CIFSSMB2AndLargeMTURestore() Failed!");
		if (!info_switch("oplock_disabled", c.isOptimizeDB, "cifs_oplock", "Failed to optimize cifs db info.",
				 "Failed to set oplock info."))
			CONFBKP_ERR("CIFSOptimizeDBRestore() Failed!");
		// May also change the guest account, when it turns the browser on.
		if (!local_master_browser(c))
			CONFBKP_ERR("CIFSLocalMasterBrowserRestore() Failed!");
		if (!info_switch("smbxferlog", c.isEnableTransferLog, "Enable SMB Log",
				 "Failed to get enable smb transfer log info.", "Failed to set SMB Log info."))
			CONFBKP_ERR("CIFSTransferLogRestore() Failed!");
		// Options without a row in the backup reach this call as 0, since the query cleared the
		// record first.
		if (vexo::across([&] { return VEXOSMBAdvConfSet(&c.advConf, VEXO_SMB_ADV_FILE_SERVICE); }) < 0)
			CONFBKP_ERR("CIFSAdvOptRestore() Failed!");
		return 0;
	});
}

namespace {

// Binds the export and import above to the service's key and to its summary function, as the AFP
// record does.
constexpr vexo::confbkp::ConfbkpService kCifs = {
	.key = "cifs",
	.text = "network:wnds_file_service",
	.rank = 110,
	.exportFn = VEXOConfbkpCIFSExport,
	.importFn = VEXOConfbkpCIFSImport,
	.logEvent = 0x1210011a,
	.importRank = 80,
	.tree = vexo::confbkp::TreeGroup::Data,
	.list = VEXO::Backup::VEXOConfbkpCIFSList,
};
CONFBKP_SERVICE(kCifs);

} // namespace
