#include <syslog.h>

#include "acl/acl_internal.h"
#include "vexocore/diag.h"
#include "vexocore/error.h"

// Deny entries before allow entries. Each group comes out of the removal with its first entry
// first and the rest reversed, and keeps that order: lists stored by earlier releases were
// written so, and peers compare them as stored.
extern "C" int VEXOACLAceSort(VEXO_ACL *acl)
{
	if (!acl) {
		VLIBCErrSet(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	if (acl->count < 2)
		return 0;
	const int org = acl->count;
	VEXO_ACE *deny = nullptr, *allow = nullptr;
	const int nDeny = vexo::acl::remove(acl, {.allow = 0}, &deny);
	const int nAllow = vexo::acl::remove(acl, {.allow = 1}, &allow);
	if (nDeny + nAllow != org) {
		VLOG_ERR("Bug!! failed to sort acl (org: %d, allow: %d, deny: %d)", org, nAllow, nDeny);
		// Nothing is lost: the odd entries stay, the groups follow them.
		VEXOACLAceAppend(acl, deny);
		VEXOACLAceAppend(acl, allow);
		VLIBCErrSet(VLIBC_ERR_PROCESS);
		return -1;
	}
	VEXOACLAceAppend(acl, deny);
	VEXOACLAceAppend(acl, allow);
	return 0;
}
