/*
 * With bOn 1, winbind ends ahead of ldap in each account database; with 0, both are removed.
 */
#include "nss/nss_internal.h"
#include "vexosdk/nss.h"

extern "C" int VEXOWinNssSwitch(int bOn)
{
	return vexo::nss::switch_source("winbind", "ldap", bOn);
}
