/*
 * Looks up the gid a backup holds for a group name and returns the name the local group with that
 * gid has now. A name without a gid in the backup comes back unchanged, while a gid without a
 * local group is a failure.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "user/account_int.hpp"
#include "vexo/guard.hpp"

extern "C" int VEXOConfbkpGroupMapOne(VEXO_CONFBKP *pConfbkp, const char *szOldName, char **pszNewName)
{
	VCHECK_ARG(((void *)0) != szOldName, -1);
	VCHECK_ARG(NULL != pszNewName, -1);
	VCHECK_ARG(pConfbkp != nullptr && pConfbkp->pDb != nullptr, -1);
	return vexo::guard(-1, [&] {
		uint32_t gid = 0;
		const int rc = vexo::confbkp::account::id_of_name(pConfbkp, true, szOldName, &gid, VEXO_SRC_FILE, __LINE__);
		if (rc < 0)
			return -1;
		std::string name = szOldName;
		if (rc == 1) {
			VEXOGROUP *g = nullptr;
			if (VEXOGroupGetLocalByGID(gid, &g) < 0)
				return -1;
			name = g->name;
			VEXOGroupFree(g);
		}
		char *copy = ::strdup(name.c_str());
		if (!copy) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		*pszNewName = copy;
		return 0;
	});
}
