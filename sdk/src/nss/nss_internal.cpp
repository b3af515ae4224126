#include "nss/nss_internal.h"

#include <initializer_list>

#include "vexosdk/nss.h"

namespace vexo::nss {

int switch_source(const char *szSource, const char *szOther, int bOn)
{
	for (const char *db : {"passwd", "shadow", "group"}) {
		if (VEXOLDAPNssSet(db, szOther, 0) < 0 || VEXOLDAPNssSet(db, szSource, bOn) < 0)
			return -1;
		if (bOn == 1 && VEXOLDAPNssSet(db, szOther, 1) < 0)
			return -1;
	}
	return 0;
}

} // namespace vexo::nss
