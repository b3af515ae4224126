/*
 * Looks up a user by name: local names in the indexes, domain and LDAP names through NSS.
 */
#include <cstddef>
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/user.h"

extern "C" int VEXOUserGet(const char *szName, VEXOUSER **ppUser)
{
	VCHECK_ARG(NULL != szName, -1);
	VCHECK_ARG(NULL != ppUser, -1);
	return vexo::guard(-1, [&] {
		return VEXOGetAuthType(szName) == VEXO_AUTH_LOCAL ? VEXOUserGetFromDb(szName, ppUser)
								   : VEXOUserGetFromNss(szName, ppUser);
	});
}
