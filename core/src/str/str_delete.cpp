/*
 * Removes the first occurrence of szSub, with VLIBCStrReplace's results and size rules.
 */
#include "vexocore/str.h"

extern "C" int VLIBCStrDelete(char *sz, const char *szSub, char *szOut, int cbOut)
{
	return VLIBCStrReplace(sz, szSub, "", szOut, cbOut);
}
