#include <memory>

#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicecfgConfigInfoFind(const char *szService, const char *szItem, int key)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szService, -1);
		VCHECK_ARG(nullptr != szItem, -1);
		std::unique_ptr<VLIBSZLIST, void (*)(VLIBSZLIST *)> list(VLIBCSzListAlloc(0), VLIBCSzListFree);
		if (!list)
			return -1;
		VLIBSZLIST *p = list.release();
		const int ret = VLIBServicecfgConfigInfoGet(szService, key, &p);
		list.reset(p);
		if (ret != 0)
			return -1;
		return VLIBCSzListFind(list.get(), szItem) >= 0 ? 1 : 0;
	});
}
