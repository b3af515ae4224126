/*
 * Searches by bytes only; a list sorted caselessly is refused with -1.
 */
#include "sz_list_internal.h"
#include "vexo/guard.hpp"

extern "C" int VLIBCSzListFind(const VLIBSZLIST *pList, const char *sz)
{
	return vexo::guard(-1, [&] {
		return vexo::szlist::find(pList, sz, vexo::szlist::Order::bytes);
	});
}
