#include "vexocore/diag.h"
#include "vexosdk/service_port.h"

extern "C" int VEXOServiceConfPortNumberCheck(const char *szPort)
{
	// An empty entry ("80," has one after the comma) is no port at all.
	bool valid = szPort && *szPort;
	long value = 0;
	for (const char *p = szPort; valid && *p; ++p) {
		valid = *p >= '0' && *p <= '9';
		value = value * 10 + (*p - '0');
		valid = valid && value < 65536;
	}
	if (!valid) {
		VERR(VLIBC_ERR_BAD_PARAM);
		VLOG_ERR("illegal ports number, port=%s, vexoerr=" VERR_FMT, szPort ? szPort : "", VERR_ARGS);
		return 0;
	}
	return 1;
}
