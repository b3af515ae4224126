/*
 * Writes an object as one layer's file of a service; cfg_path turns the kind and name into the
 * path, and an empty path is refused as a bad parameter.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicecfgObjectSave(const char *szService, json_object *pObj, int kind)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szService, -1);
		VCHECK_ARG(nullptr != pObj, -1);
		const std::string path = vexo::svc::cfg_path(kind, szService);
		if (path.empty()) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		return VLIBServicecfgRootObjectSet(path.c_str(), pObj);
	});
}
