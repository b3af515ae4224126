/*
 * With bOn 1, ldap ends ahead of winbind in each account database; with 0, both are removed.
 */
#include "nss/nss_internal.h"
#include "vexosdk/nss.h"

extern "C" int VEXOLDAPNssSwitch(int bOn)
{
	return vexo::nss::switch_source("ldap", "winbind", bOn);
}
