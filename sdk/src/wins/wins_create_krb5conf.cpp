/*
 * Writes a Kerberos configuration with a single realm that is also the default. Success is 1, not
 * 0, and callers have to test for that.
 */
#include <string>

#include "vexo/guard.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "wins_internal.h"

extern "C" int VEXOWinCreateKrb5Conf(const VEXOWINJOIN *pReq, int bWithDC, int bFirstTry)
{
	return vexo::guard(-1, [&] {
		if (!pReq || !vexo::wins::config_name_ok(pReq->szFQDN)) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		vexo::Rewrite rw;
		rw.begin("/etc/krb5.conf");
		rw.write("[libdefaults]\n");
		rw.print("\tdefault_realm = %s\n", pReq->szFQDN);
		rw.write("\tdns_lookup_realm = true\n");
		// DNS lookup of the KDC is turned off only on a retry with listed controllers: with
		// bWithDC 1, the first try writes "true" and the second "false".
		rw.print("\tdns_lookup_kdc = %s\n\n", bWithDC && !bFirstTry ? "false" : "true");
		rw.write("[realms]\n");
		rw.print("\t%s = {\n", pReq->szFQDN);
		if (bWithDC)
			for (const std::string &entry : vexo::wins::split_list(pReq->szDCList)) {
				const std::string host = vexo::wins::host_of(entry);
				// A wildcard or unusable name is left out without failing the call.
				if (!host.empty() && entry != "*" && vexo::wins::config_name_ok(host.c_str()))
					rw.print("\t\tkdc = %s\n", host.c_str());
			}
		rw.write("\t}\n");
		if (!rw.commit(0, 0, 0644)) {
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		return 1;
	});
}
