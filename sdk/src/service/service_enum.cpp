#include <cstring>
#include <memory>
#include <string>

#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServiceEnum(VLIBSZLIST **ppList)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != ppList && nullptr != *ppList, -1);
		std::unique_ptr<VLIBSZLIST, void (*)(VLIBSZLIST *)> paths(VLIBCSzListAlloc(0), VLIBCSzListFree);
		if (!paths)
			return -1;
		VLIBSZLIST *p = paths.release();
		const int ret = VLIBServicecfgEnum(&p);
		paths.reset(p);
		if (ret != 0)
			return -1;
		for (int i = 0; i < paths->nItem; ++i) {
			std::string name = paths->pszItem[i];
			name = name.substr(name.rfind('/') + 1);
			name.resize(name.size() - std::strlen(".cfg"));
			if (VLIBCSzListPush(ppList, name.c_str()) < 0)
				return -1;
		}
		return 0;
	});
}
