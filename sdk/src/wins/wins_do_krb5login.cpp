/*
 * Logs the user in to Kerberos: each round writes krb5.conf, sets the clock from the domain and
 * runs kinit with the password on its input. With a controller list there is a second round, whose
 * configuration relies on the listed servers.
 */
#include <string>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "wins_internal.h"

extern "C" int WINIDoKrb5Login(const VEXOWINJOIN *pReq, int bWithDC)
{
	return vexo::guard(-1, [&] {
		const char *const tag = "WINIDoKrb5Login";
		if (!pReq || !pReq->szUser || !pReq->szPassword) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		const int tries = bWithDC ? 2 : 1;
		std::string err;
		for (int t = 0; t < tries; t++) {
			if (VEXOWinCreateKrb5Conf(pReq, bWithDC, t == 0) != 1) {
				VLOG_ERR("can't create krb5 conf");
				VEXOWinState1Set(tag, "Error System.");
				return -1;
			}
			vexo::wins::Command sync;
			sync.argv = {"/usr/vexo/bin/vexosyncdctime", pReq->szFQDN};
			// The result is ignored, so a failed time sync does not stop the login; Kerberos
			// itself rejects clocks that are too far apart.
			vexo::wins::run(sync);
			vexo::wins::Command kinit;
			kinit.argv = {"/usr/vexo/sbin/kinit", std::string(pReq->szUser) + "@" + pReq->szFQDN};
			kinit.input = std::string(pReq->szPassword) + "\n";
			err.clear();
			if (vexo::wins::run(kinit, &err) < 0) {
				VLOG_ERR("%s fail", "/usr/vexo/sbin/kinit");
				VEXOWinState1Set(tag, "Error System.");
				return -1;
			}
			// Success is judged by empty error text, which is why err is cleared before each run.
			if (err.empty()) {
				VLOG(LOG_INFO, "kinit success");
				return 0;
			}
		}
		std::string first = err.substr(0, err.find('\n'));
		VLOG_ERR("kinit failed %s", first.c_str());
		VEXOWinState1Set(tag, first.c_str());
		return -1;
	});
}
