/*
 * Joins a domain with Samba's net tool under a temporary configuration written just for the join.
 * The request and the names are checked first, the clustering settings are carried over from
 * smb.conf, and the file is removed once the attempts are over. An ADS join first runs without
 * naming a server and then tries the listed controllers; the other kind has a single attempt. The
 * result is 0 or -1.
 */
#include <cctype>
#include <string>
#include <strings.h>
#include <unistd.h>

#include "vexo/guard.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "wins_internal.h"

namespace {

// Only letters, digits, "-", "." and ":" make a server the join may be pointed at.
bool server_ok(const std::string &s)
{
	if (s.empty())
		return false;
	// The unsigned type matters: isalnum is undefined for negative values, which bytes above 127
	// would give as plain char.
	for (unsigned char c : s)
		if (!std::isalnum(c) && c != '-' && c != '.' && c != ':')
			return false;
	return true;
}

// The join with the password in the environment, never on the command line.
int join(const VEXOWINJOIN &req, bool ads, const std::string &server)
{
	vexo::wins::Command cmd;
	cmd.argv = {vexo::wins::kNet, ads ? "ads" : "rpc", "join", "-U", req.szUser, "-s", vexo::wins::kSmbAds};
	if (!server.empty()) {
		cmd.argv.push_back("-S");
		cmd.argv.push_back(server);
	}
	cmd.env = {std::string("PASSWD=") + req.szPassword};
	cmd.outPath = vexo::wins::private_path("last_join_info");
	// Each attempt adds its output and errors to the same file, so a retry does not wipe out what
	// the one before it printed.
	cmd.append = true;
	cmd.errToOut = true;
	return vexo::wins::run(cmd);
}

} // namespace

extern "C" int WINICheckAndJoinDomain(VEXOWINJOIN *pReq, int bAds, int bSigning)
{
	return vexo::guard(-1, [&] {
		if (!pReq || !pReq->szUser || !pReq->szPassword) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		const auto dcs = vexo::wins::split_list(pReq->szDCList);
		char clustering[8] = "", netbios[128] = "";
		// A missing clustering key is normal and the join goes on; any other read error ends it
		// before anything is written.
		if (VLIBCFileGetSectionValue(vexo::wins::kSmbConf, "global", "clustering", clustering, sizeof clustering) != 0 &&
		    VLIBCErrGet() != VLIBC_ERR_NOT_FOUND) {
			VLOG_ERR("Failed to get clustering from smb.conf");
			return -1;
		}
		const bool clustered = strcasecmp(clustering, "yes") == 0;
		if (clustered)
			VLIBCFileGetSectionValue(vexo::wins::kSmbConf, "global", "netbios name", netbios, sizeof netbios);
		// Both names are written into the file below. The FQDN is checked only for ADS, as the
		// other mode writes "realm=*" instead.
		if (!vexo::wins::config_name_ok(pReq->szNetBIOS) || (bAds && !vexo::wins::config_name_ok(pReq->szFQDN))) {
			VLOG_ERR("invalid domain names");
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		vexo::Rewrite rw;
		rw.begin(vexo::wins::kSmbAds);
		rw.write("[global]\n");
		rw.print("security=%s\n", bAds ? "ads" : "domain");
		rw.print("workgroup=%s\n", pReq->szNetBIOS);
		if (bAds) {
			if (bSigning)
				rw.write("client ldap sasl wrapping=sign\n");
			if (clustered) {
				rw.write("clustering=yes\n");
				// The result of reading the name was not checked; an empty one just leaves this
				// line out.
				if (netbios[0])
					rw.print("%s=%s\n", "netbios name", netbios);
			}
			rw.print("realm=%s\n", pReq->szFQDN);
		} else {
			rw.write("realm=*\n");
			if (clustered)
				rw.write("clustering=yes\n");
			rw.write("client NTLMv2 auth=no\n");
		}
		if (pReq->szDCList[0])
			rw.print("password server=%s\n", pReq->szDCList);
		// The file must be in place before join runs, since net reads it through -s.
		if (!rw.commit(0, 0, 0600)) {
			VLOG_ERR("write smb.ads fail");
			VEXOWinState1Set(bAds ? "WINIAdsJoin" : "WININt4Join", "Error System.");
			return -1;
		}
		int ret = 0;
		if (bAds) {
			int rc = join(*pReq, true, "");
			// Runs from the last entry to the first: with three entries it tries 2, 1, 0 and ends
			// at the first success. Skipped entries leave rc as it was, so with no usable entry
			// the result of the first attempt stands.
			for (size_t i = dcs.size(); rc != 0 && i-- > 0;) {
				if (dcs[i].find('*') != std::string::npos || !server_ok(dcs[i]))
					continue;
				rc = join(*pReq, true, dcs[i]);
			}
			ret = rc == 0 ? 0 : -1;
		} else {
			ret = join(*pReq, false, "") == 0 ? 0 : -1;
		}
		if (ret == 0)
			VLOG(LOG_INFO, "joined domain %s", bSigning ? "with signing" : "");
		else
			VEXOWinState1Set("WINICheckAndJoinDomain", "join domain fail");
		::unlink(vexo::wins::kSmbAds);
		return ret;
	});
}
