/*
 * Turns the home service off for one account kind. With the smb.conf lock held it runs the PRE
 * plug-ins and then switch_off; the POST plug-ins follow after the unlock. Returns 1 when switched
 * off, 0 when it was off already and -1 on failure.
 */
#include <unistd.h>

#include "home/service_home_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/info.h"
#include "vexocore/lock.h"
#include "vexosdk/home.h"
#include "vexosdk/share.h"
#include "vexosdk/volume.h"

namespace {

constexpr char kRemoteHome[] = "remote_userhome";
// The file systems whose mounts under the homes go: CIFS, ISO 9660 and UDF.
constexpr unsigned kHomeMountTypes = VEXO_FSBIT_CIFS | VEXO_FSBIT_ISO9660 | VEXO_FSBIT_UDF;

// The switch itself, with the share lock held and the PRE plug-ins run: 1 or -1.
int switch_off(int authType, const char *key, bool onlyOne)
{
	using namespace vexo::home;
	if (onlyOne) {
		const char *sections[] = {"home"};
		if (VEXOShareRSectionRemove(sections, 1) < 0) {
			VLOG_ERR("Failed to remove 'home' section from smb.conf " VERR_FMT, VERR_ARGS);
			return -1;
		}
	}
	// With a remote home set, the link of this account kind is replaced. Otherwise kHomes is
	// replaced, and only when the last enabled kind goes.
	const char *link = nullptr;
	if (VEXOServiceRemoteHomeIsSet(nullptr, 0) == 1)
		link = authType == VEXO_AUTH_LOCAL ? kHomes : kDirHomes;
	else if (onlyOne)
		link = kHomes;
	if (VEXOFSIsoRemoteUnmountHomeMp(static_cast<unsigned>(authType), kHomeMountTypes) != 0) {
		VLOG_ERR("Un-mount failed (auth=0x%04x) " VERR_FMT, static_cast<unsigned>(authType), VERR_ARGS);
		return -1;
	}
	// Written after the unmount: if that fails, the key still says "yes" and a later call tries
	// again instead of returning 0.
	if (VLIBCINFOSetKeyValue(key, "no") != 0) {
		VLOG_ERR("Failed to set runkey '%s' " VERR_FMT, key, VERR_ARGS);
		return -1;
	}
	if (authType != VEXO_AUTH_LOCAL && VLIBCINFORemoveKey(kRemoteHome) < 0) {
		VLOG_ERR("Failed to remove '%s' " VERR_FMT, kRemoteHome, VERR_ARGS);
		return -1;
	}
	if (authType == VEXO_AUTH_DOMAIN)
		VEXOServiceHomeSmbConfTouch(nullptr);
	if (link) {
		::unlink(link);
		// The setting is already "no" here, so a link that cannot be made is logged and does not
		// fail the switch.
		if (::symlink(kFakeLink, link) != 0)
			VLOG_ERR("Failed to create fake home link '%s', %m", link);
	}
	return 1;
}

} // namespace

extern "C" int VEXOServiceHomeDisablePure(int authType)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::home;
		const char *key = enable_key(authType);
		if (!key) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		if (VLIBCFileLock(VLIBC_LOCK_SMB | VLIBC_LOCK_EX_NB, 5) != 0) {
			VLOG_ERR("Failed to lock smb.conf " VERR_FMT, VERR_ARGS);
			return -1;
		}
		// Counted before the key changes: with local and domain both on this is 2 and the shared
		// "home" section stays; at 1 the kind being switched off is the last.
		const int enabled = on("userHomeEnable") + on("enableduserhome") + on("enableluserhome");
		int ret = 0;
		VEXO_PLUGIN_HANDLE *plugins = nullptr;
		if (on(key)) {
			if (VEXOPluginSDKInit("service", "user_home_service", &plugins) != 0) {
				VLOG_ERR("Fail to init plugin " VERR_FMT, VERR_ARGS);
				plugins = nullptr;
				ret = -1;
			} else {
				VEXOServiceHomePlugin(SDK_PLUGIN_PRE, plugins, 0, authType, -1);
				ret = switch_off(authType, key, enabled == 1);
			}
		}
		if (VLIBCFileUnlock(VLIBC_LOCK_SMB) != 0)
			VLOG_ERR("Failed to unlock smb.conf " VERR_FMT, VERR_ARGS);
		if (plugins) {
			// Runs after a failed switch too, with the outcome handed on as 0 or -1.
			VEXOServiceHomePlugin(SDK_PLUGIN_POST, plugins, 0, authType, ret == 1 ? 0 : -1);
			VEXOPluginExit(plugins);
		}
		return ret;
	});
}
