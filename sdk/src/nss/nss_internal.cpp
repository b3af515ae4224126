#include "nss/nss_internal.h"

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

#include "vexo/guard.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/error.h"
#include "vexosdk/nss.h"

namespace vexo::nss {

namespace {

constexpr const char *kNsswitch = "/etc/nsswitch.conf";

} // namespace

int switch_source(const char *szSource, const char *szOther, int bOn)
{
	return vexo::guard(-1, [&] {
		// The file as it was, put back whole when a later database cannot be switched: a
		// failure never leaves passwd switched and shadow or group not.
		std::ifstream in(kNsswitch, std::ios::binary);
		std::stringstream before;
		const bool saved = in && (before << in.rdbuf());
		in.close();
		for (const char *db : {"passwd", "shadow", "group"}) {
			if (VEXOLDAPNssSet(db, szOther, 0) < 0 || VEXOLDAPNssSet(db, szSource, bOn) < 0 ||
			    (bOn == 1 && VEXOLDAPNssSet(db, szOther, 1) < 0)) {
				if (saved) {
					const int err = VLIBCErrGet();
					vexo::Rewrite out;
					if (out.begin(kNsswitch) && out.write(before.str()))
						(void)out.commit(0, 0, 0644);
					VLIBCErrSet(err);
				}
				return -1;
			}
		}
		return 0;
	});
}

} // namespace vexo::nss
