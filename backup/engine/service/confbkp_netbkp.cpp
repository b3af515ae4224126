// The network backup service of the configuration backup: the rsync server, server-to-server
// pairing, the older backup server, the version backup daemon and the rsync bandwidth limit.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "service/config_kv.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_netservice.h"
#include "vexocore/file.h"
#include "vexocore/info.h"
#include "vexocore/szhash.h"
#include "vexoos/bandwidth.h"
#include "vexoos/ftp.h"
#include "vexoos/netbkp.h"
#include "vexoos/netservice.h"
#include "vexoos/ui.h"
#include "vexoos/service.h"
#include "vexosdk/service.h"
#include "service_record.hpp"

namespace kv = vexo::confbkp::kv;

namespace {

// Directory that holds the file below; the import makes it before the first write when the file
// isn't there yet.
constexpr const char kChronoDir[] = "/usr/vexo/etc/chronobkp";
constexpr const char kChronoConf[] = "/usr/vexo/etc/chronobkp/server.conf";
constexpr const char kS2S[] = "/usr/vexo/etc/vexoS2S.info";

// Snapshot of the live settings that the export writes. The initial values are what gets exported
// when an optional source is absent: no older backup server, ssh port 22, no pairing.
struct LiveNetBkp {
	int chrono = 0, sshPort = 22, rsyncMode = 0, s2s = 0;
	std::string pairId, pairName;
	VEXO_BANDWIDTH_GLOBAL bw{};

	bool collect()
	{
		// Starting from "no" makes an absent server.conf count as disabled; collect() fails here
		// only when the file exists but can't be read.
		char value[16] = "no";
		if (kv::file_exists(kChronoConf) == 1 &&
		    VLIBCFileGetKeyValue(kChronoConf, "enable_server", value, sizeof value, 0) < 0) {
			CONFBKP_ERR("Fail to get szChronoBkpEnabled error!");
			return false;
		}
		chrono = std::strcmp(value, "yes") == 0;
		char port[16] = "";
		const int rc = VLIBCFileGetKeyValue("/etc/vexoinfo.conf", "rsync_sshd_port", port, sizeof port, 0);
		if (rc < 0)
			return false;
		// An absent or empty port falls back to 22, while a stored "2222" gives 2222. Only a
		// negative result, handled above, fails the export.
		sshPort = rc > 0 && *port ? std::atoi(port) : 22;
		char mode[16] = "";
		if (VLIBCFileGetKeyValue("/etc/vexoinfo.conf", "use_rsyncd_conf", mode, sizeof mode, 0) < 0) {
			CONFBKP_ERR("Fail to get szIsRsyncMode error!");
			return false;
		}
		rsyncMode = std::strcmp(mode, "yes") == 0;
		// Pairing is optional: without this file s2s stays 0 and both strings stay empty, and the
		// export goes on.
		if (kv::file_exists(kS2S) == 1) {
			VLIBSZHASH *hash = VLIBCSzHashAlloc(1024);
			if (!hash || VLIBCFileGetSection(kS2S, "PairedClientInfo", &hash) < 0) {
				VLIBCSzHashFree(hash);
				CONFBKP_ERR("Fail to get s2s info error!");
				return false;
			}
			// A key missing from the section becomes an empty string, because building a
			// std::string from a null pointer is undefined.
			auto get = [&](const char *k) {
				const char *v = VLIBCSzHashGetValue(hash, k);
				return std::string(v ? v : "");
			};
			// The string assignments can throw, and the hash is a plain pointer with no owner, so
			// it has to be freed here before the exception travels on.
			try {
				pairId = get("clientID");
				pairName = get("serverName");
				s2s = get("s2sEnabled") == "yes";
			} catch (...) {
				VLIBCSzHashFree(hash);
				throw;
			}
			VLIBCSzHashFree(hash);
		}
		if (VEXOBandwidthGlobalConfGet(VEXO_BANDWIDTH_RSYNC, &bw) < 0) {
			CONFBKP_ERR("VEXOBandwidthGlobalConfGet failed for RSYNC");
			return false;
		}
		return true;
	}
};

// Gives the service a volume if it has none, then sets its run key. The volume comes first, so a
// failure to find or store one returns before the run key is touched.
int start_netbkp()
{
	VEXO_SERVICE_SETTING setting{};
	if (VEXOServiceSettingGet(VEXO_SERVICE_NETBKP, &setting) != 0) {
		CONFBKP_ERR("Failed to get service settings");
		return -1;
	}
	// Volume 0 means none has been assigned. A service that already has a volume keeps it.
	if (setting.volume == 0) {
		char volume[52] = "";
		// Zero counts as failure here just as a negative result does, so the service is never set
		// up with an empty volume name.
		if (VEXOServiceNewVolumeDecide(&setting, volume, sizeof volume) <= 0) {
			CONFBKP_ERR("Fail to get new volume");
			return -1;
		}
		if (VEXOServiceSet(VEXO_SERVICE_NETBKP, volume) != 0) {
			CONFBKP_ERR("Failed to Create web service info");
			return -1;
		}
	}
	if (VLIBServicecfgRunKeySet("rsyncd", VEXO_SERVICE_RUNKEY_PAUSE) != 0) {
		CONFBKP_ERR("Fail to set RUN_NETBKP");
		return -1;
	}
	return 0;
}

// Applies a queried record step by step and returns -1 at the first step that fails. Nothing is
// rolled back: the steps before it stay in force, and those after it are not tried.
int netbkp_import(const CONFBKP_NETBKP &n)
{
	char port[16];
	std::snprintf(port, sizeof port, "%d", n.rsyncSshdPort);
	if (VLIBCINFOSetKeyValue("rsync_sshd_port", port) != 0 ||
	    VLIBCINFOSetKeyValue("use_rsyncd_conf", kv::yes_no(n.isRsyncMode)) != 0) {
		CONFBKP_ERR("Failed to set SZK_USE_RSYNCD_CONF!");
		return -1;
	}
	// Both sides are reduced to 0 or 1 before comparing, so two different nonzero values still
	// count as the same state. When the states agree, the rsync service's run key is left alone.
	if ((VEXONetBkpIsEnabled() ? 1 : 0) != (n.isEnableNetBkp ? 1 : 0)) {
		if (n.isEnableNetBkp) {
			if (start_netbkp() != 0) {
				CONFBKP_ERR("Failed to StartNetBkpService!");
				return -1;
			}
		} else if (VLIBServicecfgRunKeySet("rsyncd", VEXO_SERVICE_RUNKEY_DISABLE) != 0) {
			CONFBKP_ERR("Fail to set RUN_NETBKP");
			CONFBKP_ERR("Failed to set StopNetBkpService!");
			return -1;
		}
	}
	// A missing configuration file may mean a missing directory, which the key write below needs.
	// The result of mkdir isn't checked, since it also fails when the directory already exists; a
	// real problem shows up in that write.
	if (kv::file_exists(kChronoConf) != 1)
		::mkdir(kChronoDir, 0755);
	// The older backup server and the pairing depend on the main service. With isEnableNetBkp 0
	// and isEnableChronoBkp 1, "no" is still written for enable_server, and the pairing is passed
	// 0.
	const bool on = n.isEnableNetBkp != 0;
	if (VLIBCFileSetKeyValue(kChronoConf, "enable_server", kv::yes_no(on && n.isEnableChronoBkp), nullptr) < 0) {
		CONFBKP_ERR("Failed to set StopNetBkpService!");
		return -1;
	}
	// The id and name are passed on even when pairing is turned off; null texts, left by a backup
	// without those rows, become empty strings.
	if (VEXOUISetS2S(on ? n.isEnableS2S : 0, n.szPairID ? n.szPairID : "", n.szPairName ? n.szPairName : "") != 0) {
		CONFBKP_ERR("Failed to set s2s!");
		return -1;
	}
	// isEnableVersionBkp has three states: 1 enables the daemon, 0 disables it, and the -1 that
	// the query sets for a backup without this row matches neither test, so the daemon keeps its
	// present state.
	if (n.isEnableVersionBkp == 1 && VLIBServicecfgRunKeySet("img_backupd", VEXO_SERVICE_RUNKEY_ENABLE) != 0) {
		CONFBKP_ERR("Failed to set version backup: start!");
		return -1;
	}
	if (n.isEnableVersionBkp == 0 && VLIBServicecfgRunKeySet("img_backupd", VEXO_SERVICE_RUNKEY_DISABLE) != 0) {
		CONFBKP_ERR("Failed to set version backup: stop!");
		return -1;
	}
	// The current settings are read first and only two fields replaced, so the rest of the
	// structure is written back as it was.
	VEXO_BANDWIDTH_GLOBAL bw{};
	if (VEXOBandwidthGlobalConfGet(VEXO_BANDWIDTH_RSYNC, &bw) < 0) {
		CONFBKP_ERR("VEXOBandwidthGlobalConfGet fail");
		return -1;
	}
	bw.isEnabled = n.isEnableBandwidthLimit;
	kv::set_field(bw.szPlan, sizeof bw.szPlan, n.szBandwidthPlan);
	if (VEXOBandwidthGlobalConfSet(&bw) < 0) {
		CONFBKP_ERR("VEXOBandwidthGlobalConfSet fail");
		return -1;
	}
	return 0;
}

} // namespace

// Frees the two texts but not the record itself, which belongs to the caller. Clearing the
// pointers lets it be called again on the same record, as the query does at its start and again on
// failure.
extern "C" int VEXOConfbkpNetBkpDestory(CONFBKP_NETBKP *pNetBkp)
{
	if (!pNetBkp) {
		CONFBKP_ERR("Bad parameter!");
		return -1;
	}
	std::free(pNetBkp->szPairID);
	std::free(pNetBkp->szPairName);
	pNetBkp->szPairID = pNetBkp->szPairName = nullptr;
	return 0;
}

extern "C" int VEXOConfbkpNetBkpQuery(VEXO_CONFBKP *pConfbkp, CONFBKP_NETBKP *pNetBkp)
{
	if (kv::bad_args(pConfbkp, pNetBkp))
		return -1;
	return vexo::guard(-1, [&] {
		// Texts from an earlier query are released before the record is reset. The caller must
		// therefore pass a record that is zeroed or already filled by a query: uninitialised
		// pointers would be freed here.
		VEXOConfbkpNetBkpDestory(pNetBkp);
		*pNetBkp = CONFBKP_NETBKP{};
		CONFBKP_NETBKP &n = *pNetBkp;
		// These two defaults differ from zero and hold when the backup has no such row: the
		// standard ssh port, and -1 for "leave the version backup daemon alone".
		n.rsyncSshdPort = 22;
		n.isEnableVersionBkp = -1;
		// Maps each integer key to its field in the caller's record. A new integer setting needs a
		// line here and one under the same key in the export.
		const struct {
			const char *key;
			int *field;
		} ints[] = {{"NetBKP_isEnableNetBkp", &n.isEnableNetBkp},
			    {"NetBKP_rsyncSshdPort", &n.rsyncSshdPort},
			    {"NetBKP_isRsync_Mode", &n.isRsyncMode},
			    {"NetBKP_isEnableS2S", &n.isEnableS2S},
			    {"NetBKP_isEnableChronoBkp", &n.isEnableChronoBkp},
			    {"NetBKP_isEnableVersionBkp", &n.isEnableVersionBkp},
			    {"NetBKP_isEnableBandwidthLimit", &n.isEnableBandwidthLimit}};
		// Text keys are handled by name and the rest looked up in the table. A key that matches
		// neither is ignored, so unknown rows don't fail the query.
		const int rc = kv::query(pConfbkp, "NetBKP_", kv::BadRow::Plain, [&](const std::string &key, const char *value) {
			if (key == "NetBKP_PairID")
				kv::set_text(&n.szPairID, value);
			else if (key == "NetBKP_PairName")
				kv::set_text(&n.szPairName, value);
			else if (key == "NetBKP_szBandwidthPlan")
				kv::set_field(n.szBandwidthPlan, sizeof n.szBandwidthPlan, value);
			else
				for (const auto &i : ints)
					if (key == i.key)
						*i.field = kv::to_int(value);
		});
		// A failed query may already have stored texts, so they are freed and the caller has
		// nothing to release.
		if (rc != 0)
			VEXOConfbkpNetBkpDestory(pNetBkp);
		return rc;
	});
}

extern "C" int VEXOConfbkpNetBkpExport(VEXO_CONFBKP *pConfbkp)
{
	// Arguments are evaluated before bad_args runs, so the conditional is what keeps a null
	// pConfbkp from being dereferenced.
	if (kv::bad_args(pConfbkp, pConfbkp ? pConfbkp->pDb : nullptr))
		return -1;
	return vexo::guard(-1, [&] {
		// All file and bandwidth settings are gathered before the insert, so a failed read leaves
		// no partial set of rows.
		LiveNetBkp live;
		if (!live.collect()) {
			CONFBKP_ERR("Fail to get info");
			return -1;
		}
		// The keys must match those in the query exactly, since a mismatched one would be ignored
		// there and its default used.
		if (kv::insert(pConfbkp, {{"NetBKP_isEnableNetBkp", kv::service_enabled("rsyncd")},
					  {"NetBKP_rsyncSshdPort", live.sshPort},
					  {"NetBKP_isRsync_Mode", live.rsyncMode},
					  {"NetBKP_isEnableS2S", live.s2s},
					  {"NetBKP_PairID", live.pairId},
					  {"NetBKP_PairName", live.pairName},
					  {"NetBKP_isEnableChronoBkp", live.chrono},
					  {"NetBKP_isEnableVersionBkp", kv::service_enabled("img_backupd") ? 1 : 0},
					  {"NetBKP_isEnableBandwidthLimit", live.bw.isEnabled},
					  {"NetBKP_szBandwidthPlan", live.bw.szPlan}}) != 0) {
			CONFBKP_ERR("Fail to write into db");
			CONFBKP_ERR("Fail to VEXOConfbkpNetBkpInsertDB");
			return -1;
		}
		return 0;
	});
}

extern "C" int VEXOConfbkpNetBkpImport(VEXO_CONFBKP *pConfbkp)
{
	if (kv::bad_args(pConfbkp, pConfbkp ? pConfbkp->pDb : nullptr))
		return -1;
	return vexo::guard(-1, [&] {
		return CONFBKP_ON_RECORD(pConfbkp, VEXOConfbkpNetBkpQuery, VEXOConfbkpNetBkpDestory,
					 "Failed to VEXOConfbkpNetBkpQuery!", "Failed to release netbkp resource", netbkp_import);
	});
}

extern "C" int VEXOConfbkpNetBkpPortGet(VEXO_CONFBKP *pConfbkp, CONFBKP_PORT **ppList)
{
	VCHECK_ARG(pConfbkp != nullptr && ppList != nullptr, -1);
	return vexo::guard(-1, [&] {
		// The query's failure line names the FTP query, as the network backup's always has.
		return CONFBKP_ON_RECORD(pConfbkp, VEXOConfbkpNetBkpQuery, VEXOConfbkpNetBkpDestory,
					 "Failed to VEXOConfbkpFTPQuery!", nullptr, [&](const CONFBKP_NETBKP &n) {
						 // The port is reported only if the backup has the service enabled;
						 // otherwise the result is 0 and the list stays untouched.
						 return n.isEnableNetBkp ? ConfbkpPortSet(ppList, n.rsyncSshdPort, "ssh") : 0;
					 });
	});
}

namespace {

constexpr vexo::confbkp::ConfbkpService kNetBkp = {
	.key = "netbkp",
	.text = "tree:leaf_netbkpservice",
	.rank = 150,
	.exportFn = VEXOConfbkpNetBkpExport,
	.importFn = VEXOConfbkpNetBkpImport,
	.logEvent = 0x1210011d,
	.importRank = 120,
	.tree = vexo::confbkp::TreeGroup::Data,
	.list = VEXO::Backup::VEXOConfbkpNetBkpList,
	.support = {"netbkp", nullptr},
	.portRank = 40,
	.portReader = VEXOConfbkpNetBkpPortGet,
	.portReaderName = "VEXOConfbkpNetBkpPortGet",
};
CONFBKP_SERVICE(kNetBkp);

} // namespace
