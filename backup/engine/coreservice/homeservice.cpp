// The user home folder service: whether it is on, for domain and LDAP users too, the volume of
// the homes and the recycle bin of the home share.
#include <cstdio>
#include <cstring>
#include <string>

#include "util/config_rows.hpp"
#include "util/sqlite.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_coreservice.h"
#include "vexobackup/confbkp_util.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/info.h"
#include "vexoos/home.h"
#include "vexoos/volume.h"
#include "vexosdk/share.h"
#include "vexosdk/volume.h"
#include "service_record.hpp"

namespace {

namespace config = vexo::confbkp::config;

// Moves the home service settings between the live system and the "Homeservice_" rows of a backup.
// The export reads the settings file, the path of the "homes" share and the recycle bin state, and
// writes them as rows. The query turns the rows back into a CONFBKP_HOMESERVICE, and the import
// applies that: it switches the service on first and sets domain users, LDAP users and the recycle
// bin afterwards, or just switches the service off. The record at the end registers export and
// import with the backup's service list.
constexpr char kInfo[] = "/etc/vexoinfo.conf";

// Frees the share on every way out of a scope, the early error returns included.
struct ShareFree {
	VEXOSHARE *s = nullptr;
	~ShareFree() { VEXOShareFree(s); }
};

// Owns the head of the volume list. ConfBkpVolumeFSFilter gets the address of v and may change the
// head, so the destructor frees what is left after filtering.
struct VolumesFree {
	VEXOMOUNTVOLINFO *v = nullptr;
	~VolumesFree() { VEXOMountVolInfoFree(v); }
};

// The share "homes", or NULL when this system has none.
VEXOSHARE *homes_share()
{
	VEXOSHARE *share = nullptr;
	// Any failure counts as "no such share", so callers cannot tell a missing share from one that
	// could not be read.
	if (vexo::across([&] { return VEXOShareGet("homes", &share); }) != 0) {
		VEXOShareFree(share);
		return nullptr;
	}
	return share;
}

// A yes/no key of the appliance's settings read into size bytes: 1 for "yes", -1 when it
// cannot be read.
int info_yes(const char *key, int size)
{
	// size must not exceed these 32 bytes, since it is passed on as the room in value; the callers
	// here use 8.
	char value[32] = "";
	if (vexo::across([&] { return VLIBCFileGetKeyValue(kInfo, key, value, size, 0); }) < 0)
		return -1;
	return std::strcmp(value, "yes") == 0 ? 1 : 0;
}

// Whether mount point lies at or below the volume path, compared by whole path components
// ("/volume10" is not below "/volume1").
bool within(const char *mountPoint, const char *volumePath)
{
	const std::size_t n = std::strlen(volumePath);
	// With "/volume1" n is 8. "/volume10" matches the first 8 characters but has '0' at index 8
	// and is refused, while "/volume1" ends there and "/volume1/x" has '/' there. An empty volume
	// path gives n = 0 and matches nothing.
	return n && std::strncmp(mountPoint, volumePath, n) == 0 && (mountPoint[n] == '\0' || mountPoint[n] == '/');
}

// Turns the home service on where it is off; the rest of the backup's settings follow it.
bool enable_home_service(const CONFBKP_HOMESERVICE &home)
{
	ShareFree share{homes_share()};
	const int live = info_yes("userHomeEnable", 8);
	if (live < 0) {
		CONFBKP_ERR("get SZK_USER_HOME failed");
		return false;
	}
	VOLUME_PATH_INFO_EX parsed{};
	// A path that does not parse is no error: known stays false, the search below is skipped and
	// the first supported volume is used.
	const bool known = vexo::across([&] { return VolumePathParseEx(home.szVolumePath, &parsed); }) == 0;
	if (!known)
		CONFBKP_ERR("path parse error, maybe [%s] does not exist on this Cairnbox.", home.szVolumePath);
	VolumesFree volumes{vexo::across([] { return VEXOMountVolAllEnum(nullptr, VEXOVolumeSupportLocGet(), 0); })};
	if (!volumes.v) {
		CONFBKP_ERR("Fail to enum volumeID");
		return false;
	}
	ConfBkpVolumeFSFilter(&volumes.v);
	if (!volumes.v) {
		CONFBKP_ERR("no supported volume");
		return false;
	}
	// The choice of volume goes from weak to strong: the first supported volume, then the backup's
	// volume if it is mounted here, then the volume of an existing "homes" share.
	std::string target = volumes.v->mountPoint;
	for (const VEXOMOUNTVOLINFO *v = volumes.v; known && v; v = v->next)
		if (within(v->mountPoint, parsed.szVolumePath)) {
			target = parsed.szVolumePath;
			break;
		}
	// A service that is already on keeps its volume; the target found above is then not used.
	if (live == 1)
		return true;
	if (share.s) {
		VOLUME_PATH_INFO_EX own{};
		if (vexo::across([&] { return VolumePathParseEx(share.s->path, &own); }) != 0) {
			CONFBKP_ERR("share path parse error");
			return false;
		}
		// Homes that exist already stay where they are, whatever volume the backup names.
		target = own.szVolumePath;
	}
	if (vexo::across([&] { return VEXOUserHomeEnable(target.c_str(), 0); }) != 0) {
		CONFBKP_ERR("Failed VEXOUserHomeEnable");
		return false;
	}
	return true;
}

} // namespace

// Resets the output and fills it from the rows, so a setting without a row reads as 0 or "". Keys
// that are not listed are skipped, which lets a backup with further rows still be read.
extern "C" int VEXOConfbkpHomeServiceQuery(VEXO_CONFBKP *pConfbkp, CONFBKP_HOMESERVICE *pHome)
{
	CONFBKP_REQUIRE(pConfbkp && pHome, "Paremeter error!");
	return vexo::guard(-1, [&] {
		*pHome = CONFBKP_HOMESERVICE{};
		const int rc = CONFBKP_CONFIG_READ(pConfbkp, config::kTable, "Homeservice", [&](const char *key, const char *value) {
			if (!key || !value) {
				CONFBKP_ERR("Got a bad key %s & value %s", key ? key : "(null)", value ? value : "(null)");
				return false;
			}
			if (!std::strcmp(key, "Homeservice_isEnableHomeService"))
				pHome->isEnableHomeService = config::to_int(value);
			else if (!std::strcmp(key, "Homeservice_isIncludeDomainUser"))
				pHome->isIncludeDomainUser = config::to_int(value);
			else if (!std::strcmp(key, "Homeservice_isIncludeLDAPUser"))
				pHome->isIncludeLDAPUser = config::to_int(value);
			else if (!std::strcmp(key, "Homeservice_volumeID"))
				pHome->volumeID = config::to_int(value);
			else if (!std::strcmp(key, "Homeservice_isEnableRecycleBin"))
				pHome->isEnableRecycleBin = config::to_int(value);
			else if (!std::strcmp(key, "Homeservice_volumePath") &&
				 !vexo::confbkp::copy_field(pHome->szVolumePath, sizeof pHome->szVolumePath, value)) {
				// A path too long for the field fails the whole query, since a shortened path
				// could name another place. Only its length is logged.
				CONFBKP_ERR("Got a bad key %s & value of %zu bytes", key, std::strlen(value));
				return false;
			}
			return true;
		});
		return rc == 0 ? 0 : -1;
	});
}

// Gathers every value before the first row is added, so a setting that cannot be read returns -1
// with nothing written.
extern "C" int VEXOConfbkpHomeServiceExport(VEXO_CONFBKP *pConfbkp)
{
	CONFBKP_REQUIRE(pConfbkp, "Paremeter error!");
	return vexo::guard(-1, [&] {
		ShareFree share{homes_share()};
		int volume = 0;
		if (share.s) {
			VOLUME_PATH_INFO info{};
			// This parser reports success as 1, unlike VolumePathParseEx above, which reports it
			// as 0.
			if (vexo::across([&] { return VolumePathParse(share.s->path, &info); }) != 1) {
				CONFBKP_ERR("Fail to parse homes path info");
				return -1;
			}
			volume = info.volumeNumber;
		}
		const int home = info_yes("userHomeEnable", 8);
		if (home < 0) {
			CONFBKP_ERR("Fail to get Home service enable");
			return -1;
		}
		const int ldap = info_yes("enableluserhome", 8);
		if (ldap < 0) {
			CONFBKP_ERR("Fail to get LDAPUserHome service enable");
			return -1;
		}
		const int domain = info_yes("enableduserhome", 8);
		if (domain < 0) {
			CONFBKP_ERR("Fail to get DomainUserHome service enable");
			return -1;
		}
		const int recycle = vexo::across([] { return VEXORecycleHomeShareStatusGet(); });
		if (recycle < 0) {
			CONFBKP_ERR("Fail to get the recycle bin of the home share");
			return -1;
		}
		config::Rows rows;
		rows.add("Homeservice_isEnableHomeService", home);
		rows.add("Homeservice_volumeID", volume);
		rows.add("Homeservice_isIncludeLDAPUser", ldap);
		rows.add("Homeservice_isIncludeDomainUser", domain);
		rows.add("Homeservice_isEnableRecycleBin", recycle);
		// volume can be 1 or more only if the share was found, so share.s is not NULL when its
		// path is read. Without the share the rows hold volume 0 and an empty path.
		rows.add("Homeservice_volumePath", volume >= 1 ? share.s->path : "");
		if (rows.exec(pConfbkp) != 0) {
			CONFBKP_ERR("Fail to write into db");
			return -1;
		}
		return 0;
	});
}

extern "C" int VEXOConfbkpHomeServiceImport(VEXO_CONFBKP *pConfbkp)
{
	CONFBKP_REQUIRE(pConfbkp, "Bad parameter");
	return vexo::guard(-1, [&] {
		CONFBKP_HOMESERVICE home{};
		if (VEXOConfbkpHomeServiceQuery(pConfbkp, &home) != 0) {
			CONFBKP_ERR("fail to query homeservice conf form db");
			return -1;
		}
		// The path comes from the backup and is checked before any live setting is changed.
		CONFBKP_REQUIRE(config::plain_text(home.szVolumePath), "Refused the backup's home volume path");
		// With the service off, the other settings of the backup are not applied.
		if (!home.isEnableHomeService) {
			if (vexo::across([] { return VEXOHomeDisable(); }) != 0) {
				CONFBKP_ERR("fail to VEXOHomeDisable");
				return -1;
			}
			return 0;
		}
		if (!enable_home_service(home)) {
			CONFBKP_ERR("fail to EnableHomeService homeservice conf form db");
			return -1;
		}
		// Domain and LDAP settings are applied only where the system supports them; elsewhere the
		// backup's values are passed over without an error.
		if (vexo::across([] { return VLIBCSupportGet("supportdomain"); }) &&
		    vexo::across([&] { return VEXOUpdateDomainUserHome(home.isIncludeDomainUser); }) != 0) {
			CONFBKP_ERR("fail to VEXOUpdateDomainUserHome");
			return -1;
		}
		if (vexo::across([] { return VLIBCSupportGet("supportldap"); }) &&
		    vexo::across([&] { return VEXOUpdateLdapUserHome(home.isIncludeLDAPUser); }) != 0) {
			CONFBKP_ERR("fail to VEXOUpdateLdapUserHome");
			return -1;
		}
		if (vexo::across([&] { return VEXORecycleHomeShareStatusSet(home.isEnableRecycleBin); }) != 0) {
			CONFBKP_ERR("fail to VEXORecycleHomeShareStatusSet");
			return -1;
		}
		return 0;
	});
}

namespace {

// rank 90 places the service before passwdstrength, which has 100, in the ascending service list.
// importRank 70 against 150 does the same for the import order.
constexpr vexo::confbkp::ConfbkpService kHomeService = {
	.key = "homeservice",
	.text = "confbackup:confbkp_home_service",
	.rank = 90,
	.exportFn = VEXOConfbkpHomeServiceExport,
	.importFn = VEXOConfbkpHomeServiceImport,
	.logEvent = 0x1210011e,
	.importRank = 70,
	.tree = vexo::confbkp::TreeGroup::Other,
	.list = VEXO::Backup::VEXOConfbkpHomeServiceList,
};
CONFBKP_SERVICE(kHomeService);

} // namespace
