/*
 * Frees a rule block and its chain, reading each next before its node goes.
 */
#include <cstdlib>

#include "vexoos/nfs.h"

extern "C" void VEXONFSRuleExtFree(NFS_RULE_EXT *pRule)
{
	if (!pRule)
		return;
	for (NFS_OPTION_EXTEND *r = pRule->pOptions; r;) {
		NFS_OPTION_EXTEND *next = r->next;
		std::free(r);
		r = next;
	}
	std::free(pRule);
}
