// The steps the boot scripts run at their events on every boot: each brings one group of
// settings in line with what the model supports, and a second run changes nothing more.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <json-c/json.h>
#include <string>
#include <unistd.h>

#include "migrations/steps.h"
#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/info.h"
#include "vexocore/lock.h"
#include "vexocore/str.h"
#include "vexocore/szlist.h"
#include "vexosdk/wins.h"

namespace {

// Checks stored settings, support flags and marker files, and removes, resets or copies settings
// accordingly. The Migrate functions are independent entry points that return 0, also when there
// is nothing to do, or -1 on failure. The domain step is a chain: MigrateCheckDomainConf asks
// UPDTDomainEnabledGet and, for a joined appliance without domain support, calls
// UPDTDomainConfClear. No state is kept in memory between the steps.
constexpr char kInfo[] = "/etc/vexoinfo.conf";
constexpr char kInfoDefaults[] = "/etc.defaults/vexoinfo.conf";
constexpr char kInfoFormat[] = "%s=\"%s\"\n";
constexpr char kDpkgStatus[] = "/var/lib/dpkg/status";

const char *Outcome(bool ok)
{
	return ok ? "Success" : "Failed";
}

int MaxLanPortCopy()
{
	const char *const tag = "MigrateCheckInfoMaxLanPort";
	char value[32];
	bool ok = true;
	// The default replaces the value in use on each run. Without a readable default the live file
	// is left alone and the step returns -1.
	if (VLIBCFileGetKeyValue(kInfoDefaults, "maxlanport", value, sizeof value, 0) <= 0) {
		VLOG_ERR("[%s] failed to get maxlanport from /etc.defaults/vexoinfo.conf errno=" VERR_FMT, tag, VERR_ARGS);
		ok = false;
	} else if (VLIBCFileSetKeyValue(kInfo, "maxlanport", value, kInfoFormat) < 0) {
		VLOG_ERR("[%s] failed to set maxlanport(%s) into /etc/vexoinfo.conf errno=" VERR_FMT, tag, value,
			 VERR_ARGS);
		ok = false;
	}
	VLOG_ERR("[%s] %s !", tag, Outcome(ok));
	return ok ? 0 : -1;
}

void WifiBridgeRemove()
{
	constexpr char kIfcfg[] = "/etc/sysconfig/network-scripts/ifcfg-";
	for (const char *dev : {"wlan0", "lbr0", "br0"})
		::unlink((kIfcfg + std::string(dev)).c_str());
	// The eth0 file itself stays and loses only its link to a bridge. Results of the removals are
	// ignored, so files already gone at a later boot do no harm.
	VLIBCFileRemoveKey((kIfcfg + std::string("eth0")).c_str(), "BRIDGE");
	for (const char *path : {"/usr/vexo/etc/pci-wireless.info", "/etc/dhcpd/dhcpd-lbr0-lbr0.info",
				 "/etc/dhcpd/dhcpd-lbr0-lbr0.conf", "/etc/hostapd/hostapd-wlan0.info",
				 "/etc/hostapd/hostapd-wlan0.conf"})
		::unlink(path);
}

void SataDeepSleepRemove()
{
	char value[8];
	// The presence of the default decides, not what it says: even "no" there keeps both live keys.
	if (VLIBCFileGetKeyValue(kInfoDefaults, "sata_deep_sleep_en", value, sizeof value, 0) > 0)
		return;
	if (VLIBCFileRemoveKey(kInfo, "sata_deep_sleep_en") < 0)
		VLOG_ERR("Failed to VLIBCFiIleRemoveKey: %s", "sata_deep_sleep_en");
	if (VLIBCFileRemoveKey(kInfo, "satadeepsleeptimer") < 0)
		VLOG_ERR("Failed to VLIBCFileRemoveKey: %s", "satadeepsleeptimer");
}

// Every session but the central-management client's machine logins.
bool NotMachineSession(json_object *record)
{
	// True keeps the record in session_file_filter. A record whose app is missing or not a string
	// is kept too, and the type test must come before strcmp, which needs real text.
	json_object *app = nullptr;
	return !json_object_object_get_ex(record, "app", &app) || !json_object_is_type(app, json_type_string) ||
	       std::strcmp(json_object_get_string(app), "VEXO.CMS.Client.Machine") != 0;
}

int CMSSelfJoinUndo()
{
	// Once this key reads "no", later boots stop here without touching the session file.
	if (VLIBCFileCheckKeyValue(kInfo, "join_kyr_cms", "yes", 0) != 1)
		return 0;
	// The sessions go first: while the keys still say "yes", a session file that could not be
	// filtered (its lock busy past the wait) is filtered at the next boot.
	if (session_file_filter(NotMachineSession) != 0)
		return -1;
	bool ok = true;
	// The write stands before "&& ok", so a failure on the first key still lets the second be
	// written.
	for (const char *key : {"join_kyr_cms", "kyr_cms_self_join"})
		ok = VLIBCFileSetKeyValue(kInfo, key, "no", kInfoFormat) >= 0 && ok;
	return ok ? 0 : -1;
}

// Keeps in "register nic" only the interfaces this model has, joined with ","; changed tells
// whether any went. False when the list cannot be checked.
bool ExistingNics(VEXOWINADVCONF &conf, VLIBSZLIST *&list, char *&join, int &cbJoin, bool &changed)
{
	changed = false;
	if (VLIBCStrSep(conf.szRegisterNic, ",", &list) < 0)
		return false;
	// Counted now because VEXOWinCheckNIC edits the list it is given. With "eth0,eth1,eth5" on a
	// model that has only the first two, given is 3, kept is 2 and the join below yields
	// "eth0,eth1".
	const int given = list->nItem;
	const int kept = VEXOWinCheckNIC(list);
	if (kept < 0)
		return false;
	if (kept == given)
		return true;
	changed = true;
	conf.szRegisterNic[0] = '\0';
	if (kept == 0)
		return true;
	// A failed join returns with the option already emptied in conf; RegisterNicCheck then skips
	// the save, so the stored options do not change.
	if (VLIBCSzListJoin(list, ",", &join, &cbJoin) < 0)
		return false;
	std::snprintf(conf.szRegisterNic, sizeof conf.szRegisterNic, "%s", join);
	return true;
}

// Drops from the advanced domain options' "register nic" the interfaces this model does not
// have; the options stay as they are when every named interface exists.
int RegisterNicCheck()
{
	VLIBSZLIST *list = VLIBCSzListAlloc(1024);
	int cbJoin = 100;
	char *join = static_cast<char *>(std::calloc(cbJoin, 1));
	VEXOWINADVCONF conf;
	bool changed = false;
	// The order of the tests matters: conf has no contents until the read succeeds, and the code
	// below looks at it only then.
	bool ok = list && join && VEXOWinGetAdvConf(&conf) == 0;
	if (ok && conf.szRegisterNic[0] != '\0')
		ok = ExistingNics(conf, list, join, cbJoin, changed) &&
		     (!changed || VEXOWinSetAdvConf(conf, VEXO_WIN_ADVCONF_PART2) == 0);
	std::free(join);
	VLIBCSzListFree(list);
	return ok ? 0 : -1;
}

} // namespace

// A failed query counts as not joined, so MigrateCheckDomainConf then leaves the domain settings
// alone.
int UPDTDomainEnabledGet()
{
	return vexo::guard(0, [] {
		char name[256];
		int domain = 0;
		if (WINIQuery1(name, sizeof name, &domain, nullptr) < 0) {
			VLOG_ERR("Failed to WINIQuery1." VERR_FMT, VERR_ARGS);
			return 0;
		}
		return domain;
	});
}

int UPDTDomainConfClear()
{
	return vexo::guard(-1, [] {
		VEXOWINJOIN leave{};
		leave.type = 0;
		leave.noServiceRestart = 1;
		leave.szDomain = "WorkGroup";
		leave.szUser = "";
		leave.szPassword = "";
		bool ok = VEXOWinJoin1(&leave) == 0;
		if (!ok) {
			VLOG_ERR("Failed to clear domain info, errno=" VERR_FMT, VERR_ARGS);
		} else {
			// Reached only after the domain has been left. Failures from here on no longer alter
			// the result, and enableduserhome keeps its value when the lock is not granted.
			if (VEXOWinDomainJoinedSet(0) < 0)
				VLOG_ERR("set domain config fail, errno=" VERR_FMT, VERR_ARGS);
			if (VLIBCFileLock(VLIBC_LOCK_VEXOINFO | VLIBC_LOCK_EX_NB, 5) == 0) {
				VLIBCFileSetKeyValue(kInfo, "enableduserhome", "no", kInfoFormat);
				VLIBCFileUnlock(VLIBC_LOCK_VEXOINFO);
			}
		}
		VLOG_ERR("[%s] %s to removing config of domain", "MigrateCheckDomainConf", Outcome(ok));
		return ok ? 0 : -1;
	});
}

int MigrateCheckDomainConf()
{
	return vexo::guard(-1, [] {
		// A missing or different default counts as no support; only support 0 together with a
		// nonzero enabled leads to clearing.
		const int support = VLIBCFileCheckKeyValue(kInfoDefaults, "supportdomain", "yes", 0) == 1;
		const int enabled = UPDTDomainEnabledGet();
		if (!support && enabled)
			return UPDTDomainConfClear();
		VLOG_ERR("[%s] Skip removing domain config (is_support: %d, is_enabled: %d)", "MigrateCheckDomainConf",
			 support, enabled);
		return 0;
	});
}

int MigrateSetConfigureToNo()
{
	return vexo::guard(-1, [] {
		const char *const tag = "MigrateSetConfigureToNo";
		// Either marker file is enough to leave "configured" as it is.
		if (VLIBCFileExist("/.WEBINST_OK") || VLIBCFileExist("/.GRINST_OK"))
			return 0;
		if (VLIBCINFOSetKeyValue("configured", "no") < 0) {
			VLOG_ERR("[%s] Failed to set 'configured' of /etc/vexoinfo.conf to no", tag);
			return -1;
		}
		VLOG_ERR("[%s] Success to set 'configured' of /etc/vexoinfo.conf to no", tag);
		return 0;
	});
}

int MigrateCheckInfoMaxLanPort()
{
	return vexo::guard(-1, MaxLanPortCopy);
}

int MigratePCIWifiBridge()
{
	return vexo::guard(-1, [] {
		if (!VLIBCSupportGet("support_pci_wifi"))
			WifiBridgeRemove();
		return 0;
	});
}

int MigrateSataDeepSleep()
{
	return vexo::guard(-1, [] {
		// The helper only logs failed removals, so they do not change the 0 returned here.
		SataDeepSleepRemove();
		return 0;
	});
}

int MigrateDpkgStatusTruncate()
{
	// O_TRUNC empties the file as it is opened and O_CREAT makes a missing one, so success leaves
	// an empty file in both cases.
	vexo::UniqueFd fd(::open(kDpkgStatus, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
	if (!fd) {
		VLOG_ERR("Failed to truncate the file [%s] [%m]", kDpkgStatus);
		return -1;
	}
	return 0;
}

int MigrateCMSSelfJoin()
{
	return vexo::guard(-1, CMSSelfJoinUndo);
}

int MigrateCheckSMBInterfaces()
{
	return vexo::guard(-1, RegisterNicCheck);
}
