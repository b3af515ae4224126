/*
 * Splits like VLIBCStrSep, but leaves out the empty tokens.
 */
#include "str_internal.h"
#include "vexo/guard.hpp"

extern "C" int VLIBCStrTok(const char *sz, const char *szDelims, VLIBSZLIST **ppList)
{
	return vexo::guard(-1, [&] {
		return vexo::str::split(sz, szDelims, ppList, false);
	});
}
