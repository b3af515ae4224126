// Asks the name service for a user by name; the uid argument 0 goes unused because szName is
// non-null.
#define VEXO_LOG_NAME "user_get.cpp"
#include <cstddef>
#include "user/user_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOUserGetFromNss(const char *szName, VEXOUSER **ppUser)
{
	VCHECK_ARG(NULL != szName && NULL != ppUser, -1);
	return vexo::guard(-1, [&] { return vexo::account::user_from_nss(szName, 0, ppUser, VEXO_SRC_FILE, __LINE__); });
}
