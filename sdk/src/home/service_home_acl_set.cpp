#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/acl.h"
#include "vexosdk/home.h"

extern "C" int VEXOServiceHomeAclSet(const char *szPath, uid_t uid)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(szPath, -1);
		if (VEXOACLIsSupport(szPath, -1, VEXO_ACL_KIND_SELF) != 1)
			return 0;
		// The owner may do everything, on the folder and on all that is made in it.
		VEXO_ACE ace{};
		ace.type = VEXO_ACE_USER;
		ace.id = static_cast<int>(uid);
		ace.perm = VEXO_ACE_PERM_ALL;
		ace.inherit = VEXO_ACE_INHERIT_FILES | VEXO_ACE_INHERIT_DIRS;
		ace.allow = 1;
		return VEXOACLAdd(szPath, &ace) == 0 ? 0 : -1;
	});
}
