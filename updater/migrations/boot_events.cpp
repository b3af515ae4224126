// The steps the boot scripts run at their events on every boot: each brings one group of
// settings in line with what the model supports, and a second run changes nothing more.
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
#include "vexosdk/wins.h"

namespace {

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
	VLIBCFileRemoveKey((kIfcfg + std::string("eth0")).c_str(), "BRIDGE");
	for (const char *path : {"/usr/vexo/etc/pci-wireless.info", "/etc/dhcpd/dhcpd-lbr0-lbr0.info",
				 "/etc/dhcpd/dhcpd-lbr0-lbr0.conf", "/etc/hostapd/hostapd-wlan0.info",
				 "/etc/hostapd/hostapd-wlan0.conf"})
		::unlink(path);
}

void SataDeepSleepRemove()
{
	char value[8];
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
	json_object *app = nullptr;
	return !json_object_object_get_ex(record, "app", &app) || !json_object_is_type(app, json_type_string) ||
	       std::strcmp(json_object_get_string(app), "VEXO.CMS.Client.Machine") != 0;
}

int CMSSelfJoinUndo()
{
	if (VLIBCFileCheckKeyValue(kInfo, "join_kyr_cms", "yes", 0) != 1)
		return 0;
	// The sessions go first: while the keys still say "yes", a session file that could not be
	// filtered (its lock busy past the wait) is filtered at the next boot.
	if (UPDTSessionFileFilter(NotMachineSession) != 0)
		return -1;
	bool ok = true;
	for (const char *key : {"join_kyr_cms", "kyr_cms_self_join"})
		ok = VLIBCFileSetKeyValue(kInfo, key, "no", kInfoFormat) >= 0 && ok;
	return ok ? 0 : -1;
}

} // namespace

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

int MigrateSetConfigureToNo()
{
	return vexo::guard(-1, [] {
		const char *const tag = "MigrateSetConfigureToNo";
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
		SataDeepSleepRemove();
		return 0;
	});
}

int MigrateDpkgStatusTruncate()
{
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
