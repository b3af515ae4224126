/*
 * Frees a list with its entries; a null list is ignored.
 */
#include <cstdlib>

#include "acl/acl_internal.h"

extern "C" void VEXOACLFree(VEXO_ACL *acl)
{
	if (!acl)
		return;
	vexo::acl::free_chain(acl->first);
	std::free(acl);
}
