/*
 * Updates the [global] section of the Samba configuration to match a domain request.
 * ErrWINISmbConfModify1 takes the lock and owns the hash; modify loads the section into it, drops
 * commented keys, applies the changes and writes the section back. All edits are made in the hash
 * first, so a failure before that write leaves the file as it was.
 */
#include <cstdio>
#include <cstring>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/lock.h"
#include "vexocore/szhash.h"
#include "wins_internal.h"

namespace {

// global is a reference because the calls below take the pointer's address; the caller frees
// whatever pointer it holds afterwards.
int modify(VEXOWINJOIN &req, bool ads, bool signing, VLIBSZHASH *&global)
{
	char name[256];
	int member = 0;
	WINIQuery1(name, sizeof name, &member, nullptr);
	char security[16] = "";
	VLIBCFileGetSectionValue(vexo::wins::kSmbConf, "global", "security", security, sizeof security);
	if (VLIBCFileGetSection(vexo::wins::kSmbConf, "global", &global) < 0 || VEXOWinTrimMarkElements(global) < 0)
		return -1;
	bool ok = true;
	// Once a set fails, ok stays false and later sets are skipped, so the single check before the
	// write covers them all.
	auto set = [&](const char *k, const char *v) { ok = ok && VLIBCSzHashSetValue(&global, k, v) >= 0; };
	if (req.type == 1) {
		set("realm", ads ? req.szFQDN : "*");
		set("security", ads ? "ads" : "domain");
		if (ads)
			VLIBCSzHashRemoveKey(global, "client NTLMv2 auth");
		else
			set("client NTLMv2 auth", "no");
	} else if (member) {
		// security holds the mode read from the file, not the one being set: only a machine that
		// was in "ads" mode has its realm put back to "*".
		if (std::strcmp(security, "ads") == 0)
			set("realm", "*");
		set("security", "user");
		VLIBCSzHashRemoveKey(global, "password server");
		VLIBCSzHashRemoveKey(global, "client NTLMv2 auth");
	}
	if (signing)
		set("client ldap sasl wrapping", "sign");
	else
		VLIBCSzHashRemoveKey(global, "client ldap sasl wrapping");
	char wg[128];
	// The NetBIOS name of the request wins, then the private workgroup file for an ADS request of
	// type 1, then szDomain. A null szDomain becomes an empty name, which the check below gets to
	// judge.
	if (req.szNetBIOS[0]) {
		std::snprintf(wg, sizeof wg, "%s", req.szNetBIOS);
	} else if (ads && req.type == 1) {
		// Without the domain's workgroup the file would not say "ads" either: a failure, so
		// that the caller restores the configuration.
		if (WINIReadADSWorkgroup(wg, sizeof wg) != 0)
			return -1;
	} else {
		std::snprintf(wg, sizeof wg, "%s", req.szDomain ? req.szDomain : "");
	}
	if (!vexo::wins::config_name_ok(wg)) {
		VLOG_ERR("invalid workgroup [%s]", wg);
		return -1;
	}
	VLOG(LOG_INFO, "set hash workgroup to %s", wg);
	set("workgroup", wg);
	if (req.type == 1 && req.szDCList[0])
		set("password server", req.szDCList);
	else
		VLIBCSzHashRemoveKey(global, "password server");
	if (!ok) {
		VERR(VLIBC_ERR_NO_MEMORY);
		return -1;
	}
	const int r = VLIBCFileSetSection(vexo::wins::kSmbConf, "global", nullptr, global, "\t%s=%s\n");
	if (r < 0) {
		VLOG_ERR("VLIBCFileSetSection failed [%X]!!", VLIBCErrGet());
		return -1;
	}
	if (r == 0)
		VLOG_ERR("VLIBCFileSetSection error [no glbal section]!!");
	return 0;
}

} // namespace

extern "C" int ErrWINISmbConfModify1(VEXOWINJOIN *pReq, int bAds, int bSigning)
{
	return vexo::guard(-1, [&] {
		if (!pReq) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		// The lock is held across reading, changing and writing the section, so that another
		// holder's update cannot fall in between and be overwritten.
		if (VLIBCFileLock(VLIBC_LOCK_SMB | VLIBC_LOCK_EX_NB, 10) != 0) {
			VLOG_ERR("lock file failed\n");
			return -1;
		}
		VLIBSZHASH *global = VLIBCSzHashAlloc(4096);
		const int ret = global ? modify(*pReq, bAds != 0, bSigning != 0, global) : -1;
		if (!global)
			VERR(VLIBC_ERR_NO_MEMORY);
		VLIBCSzHashFree(global);
		VLIBCFileUnlock(VLIBC_LOCK_SMB);
		return ret;
	});
}
