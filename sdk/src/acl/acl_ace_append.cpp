/*
 * Links a whole chain onto the list's tail in one walk; the list takes the entries over, and a
 * null chain adds 0.
 */
#include <syslog.h>

#include "acl/acl_internal.h"
#include "vexocore/diag.h"
#include "vexocore/error.h"

extern "C" int VEXOACLAceAppend(VEXO_ACL *acl, VEXO_ACE *chain)
{
	if (!acl || (acl->first == nullptr) != (acl->last == nullptr)) {
		if (acl)
			VLOG_ERR("illegal VEXO ACL");
		VLIBCErrSet(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	int n = 0;
	for (VEXO_ACE *e = chain; e; e = e->next) {
		(acl->last ? acl->last->next : acl->first) = e;
		acl->last = e;
		n++;
	}
	acl->count += n;
	return n;
}
