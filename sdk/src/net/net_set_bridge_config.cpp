/*
 * Rewrites an interface's ifcfg file for its role: plain, member of a bridge, or bridge. Keys to
 * write go into one table and keys to remove into another, and a single VLIBCFileSetKeys call
 * applies both. pNetInfo is optional; without it the ONBOOT, BOOTPROTO and address keys are in
 * neither table.
 */
#include <cstring>
#include <memory>
#include <string>

#include "net/net_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexocore/proc.h"
#include "vexocore/szhash.h"
#include "vexosdk/net.h"

namespace {

using Hash = std::unique_ptr<VLIBSZHASH, decltype(&VLIBCSzHashFree)>;

// Sets one key in a table. The setter takes the table's address and may change it, so ownership is
// given up for the call and taken back from raw, on failure too.
bool put(Hash &h, const char *key, const char *value)
{
	VLIBSZHASH *raw = h.release();
	const bool ok = VLIBCSzHashSetValue(&raw, key, value) >= 0;
	h.reset(raw);
	return ok;
}

} // namespace

extern "C" int VEXONetSetBridgeConfig(BRREQ *pReq, NETINFO *pNetInfo)
{
	return vexo::guard(-1, [&] {
		if (!pReq || !vexo::sdk::net::name_ok(pReq->szDev)) {
			VLOG_ERR("Wrong Parameter.");
			return -1;
		}
		if (pReq->kind < VEXO_BR_PLAIN || pReq->kind > VEXO_BR_MEMBER) {
			VLOG_ERR("Failed to set bridge config with wrong type.");
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		Hash set(VLIBCSzHashAlloc(1024), VLIBCSzHashFree), drop(VLIBCSzHashAlloc(1024), VLIBCSzHashFree);
		if (!set || !drop)
			return -1;
		const std::string file = vexo::sdk::net::ifcfg_path(pReq->szDev);
		if (VLIBCFileExist(file.c_str())) {
			const std::string saved = file + ".saved";
			const char *argv[] = {"/bin/cp", "-f", file.c_str(), saved.c_str(), nullptr};
			// The copy has to come before the key update, or the .saved file would hold the new
			// settings.
			VLIBCExecv("/bin/cp", const_cast<char *const *>(argv), 1);
		}
		const std::string other(pReq->szOther, ::strnlen(pReq->szOther, sizeof pReq->szOther));
		// ok chains the puts: after one fails the rest are skipped, and the function returns
		// before the key update.
		bool ok = put(set, "DEVICE", std::string(pReq->szDev, ::strnlen(pReq->szDev, sizeof pReq->szDev)).c_str());
		switch (pReq->kind) {
		case VEXO_BR_PLAIN:
			ok = ok && put(drop, "TYPE", "") && put(drop, "PRIMARY", "") && put(drop, "BRIDGE", "");
			break;
		case VEXO_BR_MEMBER:
			ok = ok && put(set, "BRIDGE", other.c_str()) && put(drop, "TYPE", "") && put(drop, "PRIMARY", "");
			break;
		default:
			// szOther has two uses: here it is the bridge's PRIMARY, while for a member it is the
			// BRIDGE it joins.
			ok = ok && put(set, "TYPE", "bridge") && put(set, "PRIMARY", other.c_str()) && put(drop, "BRIDGE", "");
			break;
		}
		ok = ok && (pReq->kind == VEXO_BR_BRIDGE_LAN ? put(set, "LOCAL_LAN", "yes") : put(drop, "LOCAL_LAN", ""));
		if (pNetInfo) {
			ok = ok && put(set, "ONBOOT", pNetInfo->linkUp ? "yes" : "no");
			if (pNetInfo->confKind == VEXO_NET_CONF_STATIC)
				ok = ok && put(set, "IPADDR", pNetInfo->szIP) && put(set, "NETMASK", pNetInfo->szMask) &&
				     put(set, "BOOTPROTO", "static");
			else
				ok = ok && put(set, "BOOTPROTO", "dhcp") && put(drop, "IPADDR", "") && put(drop, "NETMASK", "");
		}
		if (!ok)
			return -1;
		return VLIBCFileSetKeys(file.c_str(), set.get(), drop.get(), nullptr) < 0 ? -1 : 0;
	});
}
