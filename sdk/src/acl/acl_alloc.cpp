/*
 * Builds a list of version 1 with count zeroed entries already linked, ready to be filled in
 * place; 0 gives an empty list.
 */
#include <cstdlib>
#include <syslog.h>

#include "acl/acl_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"

extern "C" VEXO_ACL *VEXOACLAlloc(int count)
{
	return vexo::guard<VEXO_ACL *>(nullptr, [&]() -> VEXO_ACL * {
		if (count < 0) {
			VLIBCErrSet(VLIBC_ERR_BAD_PARAM);
			return nullptr;
		}
		auto *acl = static_cast<VEXO_ACL *>(std::calloc(1, sizeof(VEXO_ACL)));
		if (!acl) {
			VLOG_ERR("Failed to alloc acl, errno = %m");
			VLIBCErrSet(VLIBC_ERR_NO_MEMORY);
			return nullptr;
		}
		acl->version = 1;
		for (int i = 0; i < count; i++) {
			auto *e = static_cast<VEXO_ACE *>(std::calloc(1, sizeof(VEXO_ACE)));
			if (!e) {
				VLOG_ERR("Failed to alloc ace, errno = %m");
				// first, last and count are updated with each entry, so a list cut short by a
				// failed allocation can be freed whole.
				VEXOACLFree(acl);
				VLIBCErrSet(VLIBC_ERR_NO_MEMORY);
				return nullptr;
			}
			(acl->last ? acl->last->next : acl->first) = e;
			acl->last = e;
			acl->count++;
		}
		return acl;
	});
}
