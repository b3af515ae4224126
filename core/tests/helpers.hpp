// Small helpers shared by the core library's tests.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "vexocore/str.h"
#include "vexocore/szlist.h"

namespace vexo::test::core {

using Items = std::vector<std::string>;

// The list's items, in order.
inline Items items(const VLIBSZLIST *pList)
{
	Items v;
	for (int i = 0; i < pList->nItem; i++)
		v.emplace_back(VLIBCSzListGet(pList, i));
	return v;
}

// VLIBCStrVPrintf with the arguments given in place.
inline int vprintf_into(char **psz, int *pcb, int *pcch, const char *format, ...)
{
	va_list ap;
	va_start(ap, format);
	const int rc = VLIBCStrVPrintf(psz, pcb, pcch, format, ap);
	va_end(ap);
	return rc;
}

} // namespace vexo::test::core
