/*
 * Lists service names by cutting the directory and the ".cfg" ending from each configuration path.
 */
#include <cstring>
#include <string>

#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServiceEnum(VLIBSZLIST **ppList)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != ppList && nullptr != *ppList, -1);
		vexo::svc::List paths;
		if (VLIBServicecfgEnum(paths.addr()) != 0)
			return -1;
		for (int i = 0; i < paths.size(); ++i) {
			std::string name = paths[i];
			// "/a/ftp.cfg" gives "ftp.cfg". Without a slash rfind returns npos, and npos + 1 wraps
			// to 0, which keeps the whole text.
			name = name.substr(name.rfind('/') + 1);
			name.resize(name.size() - std::strlen(".cfg"));
			if (VLIBCSzListPush(ppList, name.c_str()) < 0)
				return -1;
		}
		return 0;
	});
}
