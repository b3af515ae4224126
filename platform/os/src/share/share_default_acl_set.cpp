/*
 * Puts a two-entry access control list on a share's folder, giving group 101 and the owner all
 * permissions, inherited by files and folders. The list is built in memory, applied and then freed
 * whatever the result.
 */
#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexoos/share.h"
#include "vexosdk/acl.h"

// The administrators' group.
static constexpr int kAdministratorsGid = 101;

extern "C" int VEXOShareDefaultAclSet(const VEXOSHARE *share)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOShareDefaultAclSet", {vexo::os::arg(share ? share->name : nullptr)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(share && share->path, -1);
		VEXO_ACL *acl = VEXOACLAlloc(2);
		if (!acl)
			return -1;
		const int inherit = VEXO_ACE_INHERIT_FILES | VEXO_ACE_INHERIT_DIRS;
		// The assignments below overwrite whole entries, links included, so the second entry is
		// fetched first and linked back in as the next of the first.
		VEXO_ACE *admins = acl->first, *owner = admins ? admins->next : nullptr;
		if (!owner) {
			VEXOACLFree(acl);
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		*admins = {VEXO_ACE_GROUP, kAdministratorsGid, VEXO_ACE_PERM_ALL, inherit, 1, 0, owner};
		*owner = {VEXO_ACE_OWNER, -1, VEXO_ACE_PERM_ALL, inherit, 1, 0, nullptr};
		const int ret = VEXOACLSet(share->path, -1, acl);
		VEXOACLFree(acl);
		return ret;
	});
}
