/*
 * Runs the remote home check for domain and LDAP accounts together.
 */
#include "vexosdk/home.h"

extern "C" int VEXOServiceRemoteHomeIsSet(char *szShare, int cbShare)
{
	return VEXOServiceRemoteHomeCheck(VEXO_AUTH_DOMAIN | VEXO_AUTH_LDAP, szShare, cbShare);
}
