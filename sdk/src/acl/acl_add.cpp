/*
 * Adds one entry to a path's own list: it reads the list, appends a heap copy of the entry and
 * writes the whole list back.
 */
#include <cstdlib>
#include <memory>
#include <syslog.h>

#include "acl/acl_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"

extern "C" int VEXOACLAdd(const char *path, const VEXO_ACE *ace)
{
	return vexo::guard(-1, [&] {
		if (!path || !ace) {
			VLOG_ERR("bad parameters: szPath=%s", path ? path : "(null)");
			VLIBCErrSet(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		VEXO_ACL *got = nullptr;
		if (VEXOACLGet(path, -1, VEXO_ACL_KIND_SELF, &got) < 0) {
			if (VLIBCErrGet() != VEXO_ACL_ERR_NOT_SUPPORTED) {
				VLOG_ERR(" Failed to get acl of [%s], errro = [%X] \n", path, VLIBCErrGet());
				return -1;
			}
			// No support on this file system: the write below reports it.
			got = VEXOACLAlloc(0);
			if (!got)
				return -1;
		}
		std::unique_ptr<VEXO_ACL, decltype(&VEXOACLFree)> acl(got, &VEXOACLFree);
		auto *copy = static_cast<VEXO_ACE *>(std::malloc(sizeof(VEXO_ACE)));
		if (!copy) {
			VLIBCErrSet(VLIBC_ERR_NO_MEMORY);
			VLOG_ERR(" Failed to dup ace into acl of [%s], errro = [%X] \n", path, VLIBCErrGet());
			return -1;
		}
		*copy = *ace;
		// The append follows next, so a link copied from the caller's entry would pull its
		// neighbours in and make the result differ from 1.
		copy->next = nullptr;
		// Until the append succeeds the list does not own the copy, so it is freed by hand here;
		// afterwards it goes with acl.
		if (VEXOACLAceAppend(acl.get(), copy) != 1) {
			std::free(copy);
			VLOG_ERR(" Failed to append ace into acl of [%s], errro = [%X]", path, VLIBCErrGet());
			return -1;
		}
		if (VEXOACLSet(path, -1, acl.get()) != 0) {
			VLOG_ERR(" Failed to set acl of [%s], errro = [%X]", path, VLIBCErrGet());
			return -1;
		}
		return 0;
	});
}
