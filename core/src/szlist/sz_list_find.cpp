#include "sz_list_internal.h"

extern "C" int VLIBCSzListFind(const VLIBSZLIST *pList, const char *sz)
{
	return vexo::szlist::find(pList, sz, vexo::szlist::Order::bytes);
}
