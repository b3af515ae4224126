/*
 * Splits a text at each delimiter character, pushing empty tokens too.
 */
#include "str_internal.h"

extern "C" int VLIBCStrSep(const char *sz, const char *szDelims, VLIBSZLIST **ppList)
{
	return vexo::str::split(sz, szDelims, ppList, true);
}
