// The FTP service of the configuration backup: the server's settings, SFTP, chroot rules and
// the global bandwidth limit of FTP.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "service/config_kv.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_account.h"
#include "vexobackup/confbkp_netservice.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/info.h"
#include "vexocore/str.h"
#include "vexoos/bandwidth.h"
#include "vexoos/ftp.h"
#include "vexoos/netservice.h"
#include "vexoos/str.h"
#include "vexosdk/net.h"
#include "vexosdk/service.h"
#include "service_record.hpp"

namespace kv = vexo::confbkp::kv;

namespace {

struct ListFree {
	void operator()(VLIBSZLIST *l) const { VLIBCSzListFree(l); }
};
using List = std::unique_ptr<VLIBSZLIST, ListFree>;

List new_list(int size)
{
	List l(VLIBCSzListAlloc(size));
	if (!l)
		throw std::bad_alloc();
	return l;
}

struct Text {
	char *p = nullptr;
	~Text() { std::free(p); }
};

// The live values the export collects; false after logging the failing step.
struct LiveFtp {
	VEXO_FTP_CONF conf{};
	VEXO_SFTP_CONF sftp{};
	VEXO_BANDWIDTH_GLOBAL bw{};
	int timeout = 0, fips = 0, ascii = 0, umask = 0, utf8 = 0;
	char extIP[16] = "";
	Text rules, uids;
	~LiveFtp() { VEXOSFTPConfigFree(&sftp); }

	bool collect()
	{
		if (VEXOFTPConfGet(&conf) < 0) {
			CONFBKP_ERR("Fail to VEXOFTPConfGet");
			return false;
		}
		if (VEXOSFTPConfigGet(1, &sftp) < 0) {
			CONFBKP_ERR("VEXOSFTPConfigGet fail");
			return false;
		}
		if (VEXOBandwidthGlobalConfGet(VEXO_BANDWIDTH_FTP, &bw) < 0) {
			CONFBKP_ERR("VEXOBandwidthGlobalConfGet failed for FTP");
			return false;
		}
		if ((timeout = VEXOFTPTimeOutGet()) < 0) {
			CONFBKP_ERR("VEXOFTPTimeOutGet failed.");
			return false;
		}
		if ((fips = VEXOFTPFIPSEnabledGet()) == -1) {
			CONFBKP_ERR("VEXOFTPFIPSEnabledGet failed.");
			return false;
		}
		if ((ascii = VEXOFTPASCIIEnabledGet()) == -1) {
			CONFBKP_ERR("VEXOFTPASCIIEnabledGet failed.");
			return false;
		}
		if ((umask = VEXOFTPUmaskEnabledGet()) == -1) {
			CONFBKP_ERR("VEXOFTPUmaskEnabledGet failed.");
			return false;
		}
		if ((utf8 = VEXOFTPUseUTF8Get()) == -1) {
			CONFBKP_ERR("VEXOFTPUseUTF8Get failed.");
			return false;
		}
		if (VLIBCFileGetKeyValue("/etc/vexoinfo.conf", "ftp_ext_ip", extIP, sizeof extIP, 0) < 0) {
			VLOG_ERR("Failed to get FTP external IP setting");
			return false;
		}
		List list = new_list(1024);
		VLIBSZLIST *raw = list.release();
		const int n = VEXOFTPChrootRuleEnum(&raw);
		list.reset(raw);
		if (n < 0) {
			CONFBKP_ERR("Fail to get ftp chroot rules");
			return false;
		}
		if (VLIBCStrJoin(list.get(), "\n", &rules.p) < 0) {
			CONFBKP_ERR("Fail to VLIBCSzStrJoin()");
			return false;
		}
		std::string ids;
		for (int i = 0; i < list->nItem; i++) {
			int active = 0;
			unsigned long uid = 0;
			char folder[4096];
			if (VEXOFTPChrootRuleParse(VLIBCSzListGet(list.get(), i), &active, &uid, folder, sizeof folder) != 0 ||
			    !active || std::strcmp(folder, "/home") != 0)
				continue;
			char num[32];
			std::snprintf(num, sizeof num, "%lu", uid);
			ids += (ids.empty() ? "" : ",") + std::string(num);
		}
		kv::set_text(&uids.p, ids.c_str());
		return true;
	}
};

int runkey(const char *service, bool on)
{
	return VLIBServicecfgRunKeySet(service, on ? VEXO_SERVICE_RUNKEY_ENABLE : VEXO_SERVICE_RUNKEY_DISABLE);
}

// The chroot users of the backup, first applicable form: its rules, its uid list, its older
// name list, or none. 0 or -1.
int chroot_restore(VEXO_CONFBKP *pConfbkp, const CONFBKP_FTP &ftp)
{
	if (ftp.szChrootRuleList) {
		List rules = new_list(1024);
		VLIBSZLIST *raw = rules.release();
		const int rc = VLIBCStrSep(ftp.szChrootRuleList, "\n", &raw);
		rules.reset(raw);
		if (rc < 0) {
			CONFBKP_ERR("VLIBCStrSep() failed, szChrootRuleList=[%s]", ftp.szChrootRuleList);
			return -1;
		}
		if (VEXOFTPChrootRuleSave(rules.get()) < 0) {
			CONFBKP_ERR("VEXOFTPChrootRuleSave() failed[0x%04X %s:%d]", VLIBCErrGet(), VLIBCErrorGetFile(),
				    VLIBCErrorGetLine());
			return -1;
		}
		return 0;
	}
	Text names;
	if (ftp.szChrootUidList && *ftp.szChrootUidList) {
		if (ConfBkpSzUidsToSzUserNames(ftp.szChrootUidList, ",", &names.p) != 0) {
			CONFBKP_ERR("ConfBkpSzUidsToSzUserNames() failed, szChrootUidList=[%s]", ftp.szChrootUidList);
			return -1;
		}
	} else if (ftp.szChrootList && *ftp.szChrootList) {
		kv::set_text(&names.p, ftp.szChrootList);
		if (VEXOConfbkpUserMapSzNames(pConfbkp, ",", &names.p) != 0) {
			CONFBKP_ERR("VEXOConfbkpUserMapSzNames() failed, szChrootList=[%s]", ftp.szChrootList);
			return -1;
		}
	}
	if (VEXOUISetFTPChrootList(names.p ? names.p : "") != 0) {
		CONFBKP_ERR("Failed to set chroot list!");
		return -1;
	}
	return 0;
}

// An enabled service's port must be free, unless it is the one the service has now.
int port_check(const CONFBKP_FTP &ftp, const VEXO_FTP_CONF &live)
{
	if (!ftp.isEnableFTP)
		return 0;
	int used[16];
	int count = 16;
	if (VEXONetGetPortUsedInRange(used, &count, ftp.port, ftp.port, 1) != 0) {
		CONFBKP_ERR("Fail to VEXONetGetPortUsedInRange!");
		return -1;
	}
	if (count > 0 && ftp.port != std::atoi(live.szPort)) {
		CONFBKP_ERR("Port Conflict!");
		return -1;
	}
	return 0;
}

// The service settings of the backup, with what it leaves unset (-1) taken from the live ones.
VEXO_FTP_CONF conf_of(const CONFBKP_FTP &ftp, const VEXO_FTP_CONF &live)
{
	VEXO_FTP_CONF conf{};
	std::snprintf(conf.szPort, sizeof conf.szPort, "%d", ftp.port);
	kv::set_field(conf.szAnonRoot, sizeof conf.szAnonRoot, ftp.szChrootAnon ? ftp.szChrootAnon : "");
	conf.isReportExtIP = ftp.isReportInPASV;
	conf.isFlowControl = ftp.isEnableFlowControl == -1 ? live.isFlowControl : ftp.isEnableFlowControl;
	conf.uploadLimit = ftp.uploadLimit;
	conf.downloadLimit = ftp.downloadLimit;
	conf.isAnonEnabled = ftp.isEnableAnon;
	conf.isAnonChroot = ftp.isEnableAnonChroot != -1 ? ftp.isEnableAnonChroot
			    : ftp.isEnableAnon == 1      ? live.isAnonChroot
							 : 0;
	conf.lowPort = ftp.lowPort;
	conf.highPort = ftp.highPort;
	conf.modeBits = ftp.isEnableFTP ? ftp.modeBits : 0;
	conf.isUTF8 = ftp.isEnableUTF8;
	conf.maxConnPerIP = ftp.limitConnection;
	conf.isXferLog = ftp.isEnableLog;
	conf.isFXP = ftp.isEnableFXP;
	conf.isChroot = ftp.isChroot;
	return conf;
}

// The settings kept apart from the service's: time-out, FIPS, ASCII, umask, UTF-8, the external
// address and SFTP. 0, or -1 at the first that cannot be set.
int options_set(const CONFBKP_FTP &ftp)
{
	if (VEXOFTPTimeOutSet(ftp.timeout == 0 ? 300 : ftp.timeout) < 0) {
		CONFBKP_ERR("VEXOFTPTimeOutSet fail");
		return -1;
	}
	if (VEXOFTPFIPSEnabledSet(ftp.isEnableFIPS == 1) < 0) {
		CONFBKP_ERR("VEXOFTPFIPSEnabledSet failed");
		return -1;
	}
	if (VEXOFTPASCIIEnabledSet(ftp.isEnableASCII == 1) < 0) {
		CONFBKP_ERR("VEXOFTPASCIIEnabledSet failed");
		return -1;
	}
	if (VEXOFTPUmaskEnabledSet(ftp.isEnableUmask == 1) < 0) {
		CONFBKP_ERR("VEXOFTPUmaskEnabledSet failed");
		return -1;
	}
	if (VEXOFTPUseUTF8Set(ftp.isUseUTF8 == 1) < 0) {
		CONFBKP_ERR("VEXOFTPUseUTF8Set failed");
		return -1;
	}
	// The address stands in a settings line: a line break or quote in it would add settings.
	if (ftp.szExtIP && *ftp.szExtIP &&
	    (!kv::line_safe(ftp.szExtIP) || VLIBCINFOSetKeyValue("ftp_ext_ip", ftp.szExtIP) != 0)) {
		CONFBKP_ERR("Failed to set FTP external IP");
		return -1;
	}
	if (VEXOSFTPConfigSet(ftp.isEnableSFTP, ftp.sftpPort) < 0) {
		CONFBKP_ERR("VEXOSFTPConfigSet fail");
		return -1;
	}
	return 0;
}

// The run keys of SFTP, FTP and FTPES, with the chroot list restored between them.
int run_keys_set(VEXO_CONFBKP *pConfbkp, const CONFBKP_FTP &ftp, const VEXO_FTP_CONF &conf)
{
	if (runkey("sftp", ftp.isEnableSFTP) != 0) {
		CONFBKP_ERR("Failed to set sftp runkey.");
		return -1;
	}
	if (chroot_restore(pConfbkp, ftp) != 0)
		return -1;
	if (runkey("ftpd", conf.modeBits & VEXO_FTP_MODE_PLAIN) != 0) {
		CONFBKP_ERR("Failed to set RUN_FTP!");
		return -1;
	}
	if (runkey("ftpd-ssl", conf.modeBits & VEXO_FTP_MODE_TLS) != 0) {
		CONFBKP_ERR("Failed to set RUN_FTPES!");
		return -1;
	}
	return 0;
}

int ftp_import(VEXO_CONFBKP *pConfbkp, const CONFBKP_FTP &ftp)
{
	VEXO_FTP_CONF live{};
	VEXO_BANDWIDTH_GLOBAL bw{};
	if (VEXOFTPConfGet(&live) < 0) {
		CONFBKP_ERR("Failed get ftp origin conf!");
		return -1;
	}
	if (VEXOBandwidthGlobalConfGet(VEXO_BANDWIDTH_FTP, &bw) < 0) {
		CONFBKP_ERR("VEXOBandwidthGlobalConfGet fail");
		return -1;
	}
	if (port_check(ftp, live) != 0)
		return -1;
	const VEXO_FTP_CONF conf = conf_of(ftp, live);
	if (VEXOFTPConfSet(&conf) < 0) {
		if (VLIBCErrGet() == VEXO_FTP_ERR_USER_HOME_OFF)
			CONFBKP_ERR("Failed to set FTPUserChroot since UserHome is disabled");
		else
			CONFBKP_ERR("Failed to VEXOFTPConfSet!");
		return -1;
	}
	bw.isEnabled = ftp.isEnableBandwidthLimit;
	kv::set_field(bw.szPlan, sizeof bw.szPlan, ftp.szBandwidthPlan);
	if (VEXOBandwidthGlobalConfSet(&bw) < 0) {
		CONFBKP_ERR("VEXOBandwidthGlobalConfSet fail");
		return -1;
	}
	if (options_set(ftp) != 0)
		return -1;
	if ((std::strcmp(conf.szPort, live.szPort) != 0 || conf.lowPort != live.lowPort || conf.highPort != live.highPort) &&
	    VEXOFwRuleHup() < 0)
		CONFBKP_ERR("Failed to reload firewall rules.");
	return run_keys_set(pConfbkp, ftp, conf);
}

} // namespace

extern "C" int VEXOConfbkpFTPDestory(CONFBKP_FTP *pFtp)
{
	if (!pFtp) {
		CONFBKP_ERR("Bad parameter!");
		return -1;
	}
	for (char **s :
	     {&pFtp->szExtIP, &pFtp->szChrootList, &pFtp->szChrootUidList, &pFtp->szChrootRuleList, &pFtp->szChrootAnon}) {
		std::free(*s);
		*s = nullptr;
	}
	return 0;
}

extern "C" int VEXOConfbkpFTPQuery(VEXO_CONFBKP *pConfbkp, CONFBKP_FTP *pFtp)
{
	if (kv::bad_args(pConfbkp, pFtp))
		return -1;
	return vexo::guard(-1, [&] {
		VEXOConfbkpFTPDestory(pFtp);
		*pFtp = CONFBKP_FTP{};
		pFtp->isEnableFlowControl = -1;
		pFtp->isEnableAnonChroot = -1;
		CONFBKP_FTP &f = *pFtp;
		const struct {
			const char *key;
			int *field;
		} ints[] = {{"FTP_isEnableFTP", &f.isEnableFTP},
			    {"FTP_port", &f.port},
			    {"FTP_lowPort", &f.lowPort},
			    {"FTP_highPort", &f.highPort},
			    {"FTP_isReportInPSAV", &f.isReportInPASV},
			    {"FTP_isEnableUTF8", &f.isEnableUTF8},
			    {"FTP_isUseUTF8", &f.isUseUTF8},
			    {"FTP_isEnableLog", &f.isEnableLog},
			    {"FTP_isEnableSSL", &f.modeBits},
			    {"FTP_limit_connection", &f.limitConnection},
			    {"FTP_isEnableFlowControl", &f.isEnableFlowControl},
			    {"FTP_upload_limit", &f.uploadLimit},
			    {"FTP_download_limit", &f.downloadLimit},
			    {"FTP_isChroot", &f.isChroot},
			    {"FTP_isEnableAnon", &f.isEnableAnon},
			    {"FTP_isEnableAnonChroot", &f.isEnableAnonChroot},
			    {"FTP_isEnableFXP", &f.isEnableFXP},
			    {"FTP_isEnableSFTP", &f.isEnableSFTP},
			    {"FTP_isEnableBandwidthLimit", &f.isEnableBandwidthLimit},
			    {"FTP_timeout", &f.timeout},
			    {"FTP_sftp_port", &f.sftpPort},
			    {"FTP_isEnableFIPS", &f.isEnableFIPS},
			    {"FTP_isEnableASCII", &f.isEnableASCII},
			    {"FTP_isEnableUmask", &f.isEnableUmask}};
		const struct {
			const char *key;
			char **field;
		} texts[] = {{"FTP_szExtIP", &f.szExtIP},
			     {"FTP_szChrootList", &f.szChrootList},
			     {"FTP_szChrootUidList", &f.szChrootUidList},
			     {"FTP_szChrootRuleList", &f.szChrootRuleList},
			     {"FTP_szChrootAnon", &f.szChrootAnon}};
		const int rc = kv::query(pConfbkp, "FTP_", kv::BadRow::Plain, [&](const std::string &key, const char *value) {
			if (key == "FTP_isSSL_Only") {
				f.modeBits = kv::to_int(value) == 1 ? VEXO_FTP_MODE_TLS : VEXO_FTP_MODE_PLAIN | VEXO_FTP_MODE_TLS;
				return;
			}
			if (key == "FTP_szBandwidthPlan") {
				kv::set_field(f.szBandwidthPlan, sizeof f.szBandwidthPlan, value);
				return;
			}
			for (const auto &i : ints)
				if (key == i.key) {
					*i.field = kv::to_int(value);
					return;
				}
			for (const auto &t : texts)
				if (key == t.key) {
					kv::set_text(t.field, value);
					return;
				}
		});
		if (rc != 0)
			VEXOConfbkpFTPDestory(pFtp);
		return rc;
	});
}

extern "C" int VEXOConfbkpFTPExport(VEXO_CONFBKP *pConfbkp)
{
	if (kv::bad_args(pConfbkp, pConfbkp ? pConfbkp->pDb : nullptr))
		return -1;
	return vexo::guard(-1, [&] {
		LiveFtp live;
		if (!live.collect()) {
			CONFBKP_ERR("Fail to get FTP info!");
			return -1;
		}
		const VEXO_FTP_CONF &c = live.conf;
		const int enabled = kv::service_enabled("ftpd") || kv::service_enabled("ftpd-ssl") ? 1 : 0;
		const int anonChroot = c.isAnonEnabled ? c.isAnonChroot : 0;
		if (kv::insert(pConfbkp, {{"FTP_isEnableFTP", enabled},
					  {"FTP_port", std::atoi(c.szPort)},
					  {"FTP_lowPort", c.lowPort},
					  {"FTP_highPort", c.highPort},
					  {"FTP_isReportInPSAV", c.isReportExtIP},
					  {"FTP_szExtIP", live.extIP},
					  {"FTP_isEnableUTF8", c.isUTF8},
					  {"FTP_isUseUTF8", live.utf8 == 1 ? 1 : 0},
					  {"FTP_isEnableLog", c.isXferLog},
					  {"FTP_isEnableSSL", c.modeBits},
					  {"FTP_limit_connection", c.maxConnPerIP},
					  {"FTP_upload_limit", c.uploadLimit},
					  {"FTP_download_limit", c.downloadLimit},
					  {"FTP_isChroot", c.isChroot},
					  {"FTP_isEnableAnon", c.isAnonEnabled},
					  {"FTP_szChrootAnon", c.szAnonRoot},
					  {"FTP_szChrootUidList", live.uids.p},
					  {"FTP_szChrootRuleList", live.rules.p},
					  {"FTP_isEnableFXP", c.isFXP},
					  {"FTP_timeout", live.timeout},
					  {"FTP_isEnableFIPS", live.fips == 1 ? 1 : 0},
					  {"FTP_isEnableBandwidthLimit", live.bw.isEnabled},
					  {"FTP_isEnableSFTP", live.sftp.isEnabled},
					  {"FTP_sftp_port", live.sftp.port},
					  {"FTP_szBandwidthPlan", live.bw.szPlan},
					  {"FTP_isEnableASCII", live.ascii == 1 ? 1 : 0},
					  {"FTP_isEnableUmask", live.umask == 1 ? 1 : 0},
					  {"FTP_isEnableFlowControl", c.isFlowControl},
					  {"FTP_isEnableAnonChroot", anonChroot}}) != 0) {
			CONFBKP_ERR("Fail to write into db");
			CONFBKP_ERR("Fail to set Cmd!");
			return -1;
		}
		return 0;
	});
}

extern "C" int VEXOConfbkpFTPImport(VEXO_CONFBKP *pConfbkp)
{
	if (kv::bad_args(pConfbkp, pConfbkp ? pConfbkp->pDb : nullptr))
		return -1;
	return vexo::guard(-1, [&] {
		return CONFBKP_ON_RECORD(pConfbkp, VEXOConfbkpFTPQuery, VEXOConfbkpFTPDestory, "Failed to VEXOConfbkpFTPQuery!",
					 "Failed to release ftp resource!",
					 [&](const CONFBKP_FTP &ftp) { return ftp_import(pConfbkp, ftp); });
	});
}

extern "C" int VEXOConfbkpFTPPortGet(VEXO_CONFBKP *pConfbkp, CONFBKP_PORT **ppList)
{
	VCHECK_ARG(pConfbkp != nullptr && ppList != nullptr, -1);
	return vexo::guard(-1, [&] {
		return CONFBKP_ON_RECORD(pConfbkp, VEXOConfbkpFTPQuery, VEXOConfbkpFTPDestory, "Failed to VEXOConfbkpFTPQuery!",
					 nullptr, [&](const CONFBKP_FTP &ftp) {
						 return ftp.isEnableFTP ? ConfbkpPortSet(ppList, ftp.port, "ftp") : 0;
					 });
	});
}

namespace {

constexpr vexo::confbkp::ConfbkpService kFtp = {
	.key = "ftp",
	.text = "tree:leaf_ftp",
	.rank = 140,
	.exportFn = VEXOConfbkpFTPExport,
	.importFn = VEXOConfbkpFTPImport,
	.logEvent = 0x12100018,
	.importRank = 110,
	.tree = vexo::confbkp::TreeGroup::Data,
	.list = VEXO::Backup::VEXOConfbkpFTPList,
	.portRank = 10,
	.portReader = VEXOConfbkpFTPPortGet,
	.portReaderName = "VEXOConfbkpFTPPortGet",
};
CONFBKP_SERVICE(kFtp);

} // namespace
