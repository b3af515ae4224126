// The restore of the LDAP client: unbound when the backup's client was off, else bound again
// with the backed-up server, profile and id maps.
#include <cstring>
#include <string>

#include "domain/domain_int.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_domain.h"
#include "vexocore/szlist.h"
#include "vexoos/ldap.h"
#include "vexosdk/log.h"

namespace {

// Goes to the system log when VEXOLDAPBind itself fails; the earlier checks and writes in set_bind
// report only through CONFBKP_ERR.
constexpr unsigned kBindFailedEvent = 0x12100123;

// Owns the queried record, so every return in the import, the failed query included, releases it
// through the destructor.
struct LdapRecord {
	CONFBKP_LDAP ldap{};
	~LdapRecord() { VEXOConfbkpLDAPDestory(&ldap); }
};

// Every key and value of the hash fit for a line of the client configuration.
bool hash_safe(const VLIBSZHASH *hash)
{
	// The list goes to the enumeration by address, because that call may replace the pointer; the
	// free below uses whatever pointer it left.
	VLIBSZLIST *keys = VLIBCSzListAlloc(1024);
	bool ok = keys && VLIBCSzHashEnumKey(hash, &keys) >= 0;
	for (int i = 0; ok && i < keys->nItem; i++) {
		// A key whose value is null also fails, since line_safe refuses null; the loop ends at the
		// first bad pair.
		const char *key = VLIBCSzListGet(keys, i);
		ok = vexo::confbkp::domain::line_safe(key) &&
		     vexo::confbkp::domain::line_safe(VLIBCSzHashGetValue(hash, key));
	}
	VLIBCSzListFree(keys);
	return ok;
}

bool texts_safe(const CONFBKP_LDAP &l)
{
	using vexo::confbkp::domain::line_safe;
	// A null text counts as unsafe, so a record with one of these five texts unset is refused as a
	// whole.
	return line_safe(l.szServerAddr) && line_safe(l.szEncrypt) && line_safe(l.szBaseDN) && line_safe(l.szBindDN) &&
	       line_safe(l.szProfile) && hash_safe(l.pFilters) && hash_safe(l.pMap);
}

int set_bind(const CONFBKP_LDAP &l)
{
	// Comes before the first write, so a refused record leaves the client configuration as it was.
	if (!texts_safe(l)) {
		CONFBKP_ERR("Bad parameter");
		return -1;
	}
	// The fields borrow pointers from l and own nothing. serverType starts at 0 and is only
	// changed through the two checks below, which take the address of bind; the SMB choice at the
	// end relies on it.
	VEXOLDAPBIND bind{};
	bind.szServer = l.szServerAddr;
	bind.szBaseDN = l.szBaseDN;
	bind.szBindDN = l.szBindDN;
	bind.szPassword = l.szPasswd;
	bind.encryptType = VEXOLDAPSSLToType(l.szEncrypt);
	if (VEXOLDAPClientCheckBindInfo(&bind) < 0 || VEXOLDAPBrowserCheckServerType(&bind) < 0) {
		CONFBKP_ERR("Fail to VEXOLDAPClientCheckBindInfo");
		return -1;
	}
	const std::pair<const char *, unsigned> maps[] = {{"uidmap_min", l.uidmapMin},
							  {"uidmap_max", l.uidmapMax},
							  {"gidmap_min", l.gidmapMin},
							  {"gidmap_max", l.gidmapMax}};
	for (const auto &[key, value] : maps) {
		// The largest 32-bit value, 4294967295, takes 10 digits and a terminator, well within 32
		// bytes.
		char num[32];
		std::snprintf(num, sizeof num, "%u", value);
		if (VEXOLDAPNslcdConfSetOne(key, num, 0) < 0) {
			CONFBKP_ERR("Fail to VEXOLDAPNslcdConfSetOne");
			return -1;
		}
	}
	if (VEXOLDAPNslcdConfSetOne("profile", l.szProfile, 0) < 0) {
		CONFBKP_ERR("Fail to VEXOLDAPNslcdConfSetOne");
		return -1;
	}
	if (VEXOLDAPNslcdProfileSet(VEXO_LDAP_CONF, l.pFilters, l.pMap) < 0) {
		CONFBKP_ERR("Failed to set profile " VERR_FMT, VERR_ARGS);
		return -1;
	}
	// The bind follows the id maps, profile name, filters and attribute maps, so those are in
	// place when it runs.
	if (VEXOLDAPBind(l.szEncrypt, l.szServerAddr, l.szBaseDN, l.szBindDN, l.szPasswd) < 0) {
		CONFBKP_ERR("Fail to VEXOLDAPBind");
		VEXOLogSet1(5, 3, kBindFailedEvent, "", "", "", "");
		return -1;
	}
	// SMB support is chosen last, once the bind has succeeded: off when the backup had it off,
	// ldapsam for server type 1, and PAM for any other type.
	if (!l.isEnableCIFSsp) {
		if (VEXOLDAPSetSMBSupportDisable() < 0) {
			CONFBKP_ERR("Fail to VEXOLDAPSetSMBSupportDisable");
			return -1;
		}
	} else if (bind.serverType == 1) {
		if (VEXOLDAPSetSMBSupportLdapsam() < 0) {
			CONFBKP_ERR("Fail to VEXOLDAPSetSMBSupportLdapsam");
			return -1;
		}
	} else if (VEXOLDAPSetSMBSupportPAM() < 0) {
		CONFBKP_ERR("Fail to VEXOLDAPSetSMBSupportPAM");
		return -1;
	}
	return 0;
}

} // namespace

extern "C" int VEXOConfbkpLDAPImport(VEXO_CONFBKP *pConfbkp)
{
	return vexo::guard(-1, [&] {
		LdapRecord r;
		if (VEXOConfbkpLDAPQuery(pConfbkp, &r.ldap) != 0) {
			CONFBKP_ERR("Fail to VEXOConfbkpLDAPQuery");
			return -1;
		}
		// With the client off in the backup, the other fields of the record are not looked at.
		if (!r.ldap.isEnableLDAP) {
			if (VEXOLDAPUnBind() < 0) {
				CONFBKP_ERR("Fail to VEXOLDAPUnBind");
				return -1;
			}
			return 0;
		}
		if (set_bind(r.ldap) != 0) {
			CONFBKP_ERR("Fail to LDAPSetBind");
			return -1;
		}
		return 0;
	});
}
