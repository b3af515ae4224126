// The receiving services of the backup settings page: the network backup service (the rsync
// server other appliances back up into), the server of the older backup package, which rides on
// it, and the version backup daemon. Each has a switch to read and one to set.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "error.h"
#include "handlers.h"
#include "param.h"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexocore/info.h"
#include "vexoos/netbkp.h"
#include "vexoos/service.h"
#include "vexoos/ui.h"
#include "vexoos/webutils.hpp"
#include "vexosdk/service.h"
#include "vexosdk/volume.h"

namespace {

constexpr const char *kInfoConf = "/etc/vexoinfo.conf";
constexpr const char *kChronoDir = "/usr/vexo/etc/chronobkp/";
constexpr const char *kChronoConf = "/usr/vexo/etc/chronobkp//server.conf";
constexpr const char *kImgDaemon = "img_backupd";
constexpr const char *kDefaultPort = "22";
constexpr int kNetBkpService = VEXO_SERVICE_NETBKP;
constexpr int kPortInUse = 4410;
constexpr int kNoVolume = 4450;
constexpr int kVolumeNotStored = 4451;

// A key of a settings file, "" when it has none.
std::string key_value(const char *file, const char *key)
{
	char value[16] = "";
	return VLIBCFileGetKeyValue(file, key, value, sizeof value, 0) > 0 ? value : "";
}

std::string rsync_sshd_port_get()
{
	const std::string port = key_value(kInfoConf, "rsync_sshd_port");
	return port.empty() ? kDefaultPort : port;
}

bool custom_rsync_config_is_enabled()
{
	return strcasecmp(key_value(kInfoConf, "use_rsyncd_conf").c_str(), "yes") == 0;
}

bool netbkp_is_enabled()
{
	return VEXONetBkpIsEnabled() != 0;
}

bool chrono_server_is_enabled()
{
	return netbkp_is_enabled() && strcasecmp(key_value(kChronoConf, "enable_server").c_str(), "yes") == 0;
}

// The port as a text of decimal digits only, 1 to 65535; 0 for anything else.
int port_parse(const std::string &text)
{
	if (text.empty() || text.size() > 5)
		return 0;
	int port = 0;
	for (char c : text) {
		if (c < '0' || c > '9')
			return 0;
		port = port * 10 + (c - '0');
	}
	return port <= 65535 ? port : 0;
}

// Switches the network backup service on: its volume (chosen and stored when it has none yet),
// the daemon, the shared folders it serves and, for a volume on an external disk, its map entry.
// error_out is set to the code of the steps that have one of their own.
bool netbkp_service_enable(int &error_out)
{
	VEXO_SERVICE_SETTING setting{};
	if (const int r = VEXOServiceSettingGet(kNetBkpService, &setting); r < 0) {
		VLOG_ERR("VEXOServiceSettingGet(NetBackup)=%d: " VERR_FMT, r, VERR_ARGS);
		return false;
	}
	if (setting.volume == 0) {
		const int r = VEXOServiceNewVolumeDecide(&setting, setting.szVolumePath, sizeof setting.szVolumePath);
		if (r < 1) {
			VLOG_ERR("VEXOServiceNewVolumeDecide(NetBackup)=%d: " VERR_FMT, r, VERR_ARGS);
			error_out = kNoVolume;
			return false;
		}
		if (VEXOServiceSet(kNetBkpService, setting.szVolumePath) < 0) {
			VLOG_ERR("VEXOServiceSet(NetBackup): " VERR_FMT, VERR_ARGS);
			if (VLIBCErrGet() == VLIBC_ERR_WRITE)
				error_out = kVolumeNotStored;
			return false;
		}
	}
	if (VEXONetBkpEnable(NETBKP_ENABLE) < 0) {
		VLOG_ERR("VEXONetBkpEnable(NETBKP_ENABLE)");
		return false;
	}
	if (VLIBServiceShareRegister("rsyncd", "NetBackup") != 0) {
		VLOG_ERR("Fail to register share resource (%d) to service (%s)", kNetBkpService, "netbkp");
		return false;
	}
	if (VLIBCSupportGet("support_usb_volume")) {
		VOLUME_PATH_INFO_EX volume{};
		if (VolumePathParseEx(setting.szVolumePath, &volume) < 0) {
			VLOG_ERR("VolumePathParseEx[%s]: " VERR_FMT, setting.szVolumePath, VERR_ARGS);
			return false;
		}
		// A volume on a USB disk is mapped, so that the service goes when the disk does.
		if ((volume.location & VEXO_VOL_LOC_USB) &&
		    VEXOServiceVolumeRegister("netbkp", &volume, 0, volume.location) < 0) {
			VLOG_ERR("Fail to register service map of [%s]", setting.szVolumePath);
			return false;
		}
	}
	return true;
}

bool netbkp_service_restart()
{
	if (VEXONetBkpEnable(NETBKP_DISABLE) < 0) {
		VLOG_ERR("VEXONetBkpEnable(NETBKP_DISABLE)");
		return false;
	}
	if (VEXONetBkpEnable(NETBKP_ENABLE) < 0) {
		VLOG_ERR("VEXONetBkpEnable(NETBKP_ENABLE)");
		return false;
	}
	return true;
}

// The older package's server switch; it needs the network backup service, which is restarted
// to take the change, or switched on with it.
bool chrono_server_set(bool on, int &error_out)
{
	if (VLIBCFileSetKeyValue(kChronoConf, "enable_server", on ? "yes" : "no", nullptr) < 0)
		return false;
	if (netbkp_is_enabled())
		return netbkp_service_restart();
	if (on)
		return netbkp_service_enable(error_out);
	return true;
}

// While alive, this process waits for its own children: the service engine reads the exit
// status of the init tool it runs, which a worker that leaves its children to the kernel
// (SA_NOCLDWAIT) never gets. The worker's disposition comes back afterwards.
class ChildrenWaited {
public:
	ChildrenWaited()
	{
		struct sigaction act = {};
		act.sa_handler = SIG_DFL;
		saved_ok_ = ::sigaction(SIGCHLD, &act, &saved_) == 0;
	}
	~ChildrenWaited()
	{
		if (saved_ok_)
			::sigaction(SIGCHLD, &saved_, nullptr);
	}
	ChildrenWaited(const ChildrenWaited &) = delete;
	ChildrenWaited &operator=(const ChildrenWaited &) = delete;

private:
	struct sigaction saved_ = {};
	bool saved_ok_ = false;
};

} // namespace

// Each switch answers the system error (117) for a failure, also one its body did not survive.
WEBAPI_DEFINE_HANDLER(NetworkBackupGet_v1, .failure = WEBAPI_ERR_SYSTEM)
{
	Json::Value result(Json::objectValue);
	result["enable"] = netbkp_is_enabled();
	result["rsync_sshd_port"] = rsync_sshd_port_get();
	result["enable_custom_config"] = custom_rsync_config_is_enabled();
	response->SetSuccess(result);
}

WEBAPI_DEFINE_HANDLER(NetworkBackupSet_v1, .refuses_demo = true, .failure = WEBAPI_ERR_SYSTEM)
{
	const bool enable = ParamBool(request, "enable", false);
	const std::string port_text = ParamString(request, "rsync_sshd_port", "");
	const bool custom = ParamBool(request, "enable_custom_config", false);
	const bool was_enabled = netbkp_is_enabled();
	const bool was_custom = custom_rsync_config_is_enabled();
	bool changed = false;

	if (!port_text.empty()) {
		const int port = port_parse(port_text);
		if (port == 0)
			return WebApiFail(response, WEBAPI_BACKUP_ERR_BAD_PARAM);
		if (WebUtils::IsPortConflict("ssh", port, port))
			return WebApiFail(response, kPortInUse);
		const std::string value = std::to_string(port);
		if (value != rsync_sshd_port_get()) {
			if (VLIBCINFOSetKeyValue("rsync_sshd_port", value.c_str()) < 0) {
				VLOG_ERR("set key [%s] value [%s] error. %m", "rsync_sshd_port", value.c_str());
				return WebApiFail(response, WEBAPI_ERR_SYSTEM);
			}
			changed = true;
		}
	}
	if (custom != was_custom) {
		if (VLIBCINFOSetKeyValue("use_rsyncd_conf", custom ? "yes" : "no") < 0) {
			VLOG_ERR("set use_rsyncd_conf key error.");
			return WebApiFail(response, WEBAPI_ERR_SYSTEM);
		}
		if (enable)
			VEXOUISetS2S(0, nullptr, nullptr);
		changed = true;
	}
	if (enable != was_enabled) {
		if (enable) {
			int error_out = WEBAPI_ERR_SYSTEM;
			if (!netbkp_service_enable(error_out))
				return WebApiFail(response, error_out);
		} else {
			if (chrono_server_is_enabled()) {
				int ignored = WEBAPI_ERR_SYSTEM;
				(void)chrono_server_set(false, ignored);
			}
			VEXOUISetS2S(0, nullptr, nullptr);
			if (VEXONetBkpEnable(NETBKP_DISABLE) < 0) {
				VLOG_ERR("VEXONetBkpEnable(disable): " VERR_FMT, VERR_ARGS);
				return WebApiFail(response, WEBAPI_ERR_SYSTEM);
			}
			if (VLIBServiceShareUnregister("rsyncd", "NetBackup") != 0) {
				VLOG_ERR("Fail to unregister share resource (%d) to service (%s)", kNetBkpService, "netbkp");
				return WebApiFail(response, WEBAPI_ERR_SYSTEM);
			}
			if (VLIBCSupportGet("support_usb_volume") && VEXOServiceVolumeUnregister("netbkp", 0) < 0)
				VLOG_ERR("Fail to unregister service map of [%s]", "netbkp");
		}
	} else if (enable && changed && !netbkp_service_restart()) {
		return WebApiFail(response, WEBAPI_ERR_SYSTEM);
	}
	response->SetSuccess(Json::Value());
}

WEBAPI_DEFINE_HANDLER(ChronoBackupGet_v1, .failure = WEBAPI_ERR_SYSTEM)
{
	Json::Value result(Json::objectValue);
	result["enable"] = chrono_server_is_enabled();
	response->SetSuccess(result);
}

WEBAPI_DEFINE_HANDLER(ChronoBackupSet_v1, .refuses_demo = true, .failure = WEBAPI_ERR_SYSTEM)
{
	const bool enable = ParamBool(request, "enable", false);
	struct stat st {};
	if (::stat(kChronoConf, &st) != 0 && ::mkdir(kChronoDir, 0755) != 0 && errno != EEXIST) {
		VLOG_ERR("mkdir [%s]: %m", kChronoDir);
		return WebApiFail(response, WEBAPI_ERR_SYSTEM);
	}
	if (enable != chrono_server_is_enabled()) {
		int error_out = WEBAPI_ERR_SYSTEM;
		if (!chrono_server_set(enable, error_out))
			return WebApiFail(response, error_out);
	}
	response->SetSuccess(Json::Value());
}

WEBAPI_DEFINE_HANDLER(VersionBackupGet_v1, .failure = WEBAPI_ERR_SYSTEM)
{
	Json::Value result(Json::objectValue);
	result["enable"] = VLIBServiceIsEnabled(kImgDaemon) != 0;
	response->SetSuccess(result);
}

WEBAPI_DEFINE_HANDLER(VersionBackupSet_v1, .refuses_demo = true, .failure = WEBAPI_ERR_SYSTEM)
{
	const bool enable = ParamBool(request, "enable", false);
	const int enabled = VLIBServiceIsEnabled(kImgDaemon);
	const ChildrenWaited waited;
	int r = 0;
	if (!enabled && enable)
		r = VLIBServiceStart(kImgDaemon, 0);
	else if (enabled == 1 && !enable)
		r = VLIBServiceStop(kImgDaemon, 0);
	if (r < 0)
		return WebApiFail(response, WEBAPI_ERR_SYSTEM);
	response->SetSuccess(Json::Value());
}
